// Whole files through ConvertSample: interleaved stereo, compressed block
// chains (one and two channels, several blocks, empty and damaged blocks),
// data behind a pointer, and data long enough to cross the converter's steps.

#include "BitWriter.h"
#include "ConvertSample.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// An .its file with a length (frames) and the given data bytes.
Bytes Its(std::uint8_t flags, std::uint8_t cvt, std::uint32_t length, const Bytes& data) {
    Bytes b = ItsFile(flags, cvt, 22050, data);
    Put32(b, 48, length);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Converted {
    Wave wave;
    std::vector<std::int16_t> samples;
};

// Converts `source` and reads the result back with the tests' own reader.
std::optional<Converted> Convert(const Bytes& source) {
    TempDir dir;
    WriteFile(dir / "in", source);
    if (!ConvertSample(dir / "in", dir / "out.wav")) {
        ADD_FAILURE() << LastError;
        return std::nullopt;
    }
    const Bytes out = *ReadFile(dir / "out.wav");
    auto wave = ParseWave(out);
    if (!wave) {
        ADD_FAILURE() << "not a WAVE file";
        return std::nullopt;
    }
    EXPECT_EQ(wave->riffSize, out.size() - 8);
    EXPECT_EQ(wave->dataOffset + wave->dataSize, out.size()) << "nothing after the data";
    EXPECT_EQ(wave->blockAlign, 2 * wave->channels);
    EXPECT_EQ(wave->byteRate, wave->sampleRate * wave->blockAlign);
    Converted c{*wave, {}};
    for (std::size_t i = 0; i + 1 < wave->data.size(); i += 2)
        c.samples.push_back(static_cast<std::int16_t>(Get16(wave->data, i)));
    return c;
}

struct FileCase {
    const char* name;
    Bytes source;
    unsigned channels;
    std::vector<std::int16_t> samples; // interleaved
};

class DecodeFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(DecodeFileTest, WritesTheSamples) {
    const auto& c = GetParam();
    const auto got = Convert(c.source);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->wave.channels, c.channels);
    EXPECT_EQ(got->samples, c.samples);
}

Bytes WithPointer(Bytes b, std::uint32_t pointer) {
    Put32(b, 72, pointer);
    return b;
}

// `frames` silent values but for a few.
std::vector<std::int16_t> SilenceExcept(std::size_t frames,
                                        std::initializer_list<std::pair<std::size_t, int>> values) {
    std::vector<std::int16_t> s(frames);
    for (const auto& [at, v] : values)
        s[at] = static_cast<std::int16_t>(v);
    return s;
}

Bytes St3Stereo16() {
    Bytes b = St3File(8363, {0x00, 0x80, 0x01, 0x80, 0xFF, 0x7F, 0x00, 0x00});
    b[31] = 0x06;
    Put32(b, 16, 2);
    return b;
}

// Example block of the compressed format: deltas 0, +1, +2, -1.
const Bytes kExample = Counted({0x02, 0x11, 0x1D});
// The same values, coded at the widest width.
const Bytes kExampleWide = Counted(WidestWidthBlock({0, 1, 2, -1}, 8));
const Bytes kRight = Counted(WidestWidthBlock({10, -20, 30, -40}, 8));
const Bytes kEmptyBlock = {0x00, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFileTest,
    testing::Values(
        // Split stereo becomes L0 R0 L1 R1 ...
        FileCase{"Stereo8",
                 Its(0x05, 0x01, 3, {1, 2, 3, 0xFC, 0xFB, 0xFA}),
                 2,
                 {256, -1024, 512, -1280, 768, -1536}},
        // Cut short: the right channel starts after `length` left values
        // all the same; what is missing of it is silence.
        FileCase{"StereoCutShort",
                 Its(0x05, 0x01, 4, {10, 11, 12, 13, 20, 21}),
                 2,
                 {2560, 5120, 2816, 5376, 3072, 0, 3328, 0}},
        FileCase{
            "StereoLeftCutShort", Its(0x05, 0x01, 4, {10, 11, 12}), 2, {2560, 0, 2816, 0, 3072, 0}},
        FileCase{"StereoDeltaCutShort",
                 Its(0x07, 0x05, 3, {1, 0, 1, 0, 1, 0, 7, 0}),
                 2,
                 {1, 7, 2, 0, 3, 0}},
        // Delta starts again from 0 for the right channel.
        FileCase{"StereoDelta16",
                 Its(0x07, 0x05, 2, {0x10, 0x00, 0x10, 0x00, 0x05, 0x00, 0x05, 0x00}),
                 2,
                 {16, 5, 32, 10}},
        // Scream Tracker stereo 16-bit: unsigned on disk.
        FileCase{"St3Stereo16", St3Stereo16(), 2, {0, -1, 1, -32768}},
        // The length ends the sample: the bytes behind it are not audio.
        FileCase{"TrailingBytes", Its(0x01, 0x01, 2, {5, 6, 7, 8}), 1, {1280, 1536}},
        // Data where the pointer says, not at 80.
        FileCase{
            "Pointer", WithPointer(Its(0x01, 0x01, 2, {99, 99, 99, 7, 8}), 83), 1, {1792, 2048}},
        FileCase{"Adpcm",
                 Its(0x01, 0xFF, 3,
                     Cat({{0, 1, 2, 3, 4, 5, 6, 7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF},
                          {0x21, 0x03}})),
                 1,
                 {256, 768, 1536}},
        FileCase{"Compressed214", Its(0x09, 0x01, 4, kExample), 1, {0, 256, 768, 512}},
        FileCase{"Compressed215", Its(0x09, 0x05, 4, kExample), 1, {0, 256, 1024, 1536}},
        // Blocks of 0 bytes code nothing and are passed over.
        FileCase{"EmptyBlocksSkipped",
                 Its(0x09, 0x01, 4, Cat({kEmptyBlock, kEmptyBlock, kExample})),
                 1,
                 {0, 256, 768, 512}},
        // A long run of empty blocks, longer than any read-ahead.
        FileCase{"ManyEmptyBlocks",
                 Its(0x0D, 0x01, 4, Cat({kExample, Bytes(20000, 0), kRight})),
                 2,
                 {0, 2560, 256, -2560, 768, 5120, 512, -5120}},
        // The right channel's blocks follow the left's, found by walking.
        FileCase{"CompressedStereo",
                 Its(0x0D, 0x01, 4, Cat({kExample, kEmptyBlock, kRight})),
                 2,
                 {0, 2560, 256, -2560, 768, 5120, 512, -5120}},
        // The file ends inside the right channel's block: what was decoded
        // stays, the rest is silence.
        FileCase{"CompressedStereoCut",
                 Its(0x0D, 0x01, 4, Cat({kExampleWide, Bytes(kRight.begin(), kRight.begin() + 4)})),
                 2,
                 {0, 2560, 256, 0, 768, 0, 512, 0}},
        // No right channel at all: silent on the right.
        FileCase{"CompressedStereoNoRight",
                 Its(0x0D, 0x01, 4, kExample),
                 2,
                 {0, 0, 256, 0, 768, 0, 512, 0}},
        // A bad width ends its block; the next block decodes normally.
        FileCase{"DamagedBlockThenGoodOne",
                 Its(0x09, 0x01, 32770,
                     Cat({Counted(BitWriter().Put(5, 9).Put(0x10A, 9).Bytes()), kExample})),
                 1, SilenceExcept(32770, {{0, 1280}, {32769, 256}})},
        // The header claims more than the blocks in the file code: the
        // length is cut to the blocks there are.
        FileCase{"LengthCutToBlocks", Its(0x09, 0x01, 100000, kExampleWide), 1,
                 SilenceExcept(32768, {{1, 256}, {2, 768}, {3, 512}})},
        // A length no WAVE file could hold is cut to the blocks all the same,
        // as plain data is cut to the file.
        FileCase{"HugeLengthCutToBlocks", Its(0x09, 0x01, 0xFFFFFFFF, kExampleWide), 1,
                 SilenceExcept(32768, {{1, 256}, {2, 768}, {3, 512}})}),
    [](const auto& info) { return std::string(info.param.name); });

// A compressed stereo sample of several blocks per channel: both channels'
// block chains are read side by side and every block starts afresh.
TEST(DecodeFile, CompressedStereoOfSeveralBlocks) {
    for (const unsigned bits : {8u, 16u}) {
        SCOPED_TRACE(bits);
        const std::size_t per = bits == 8 ? 32768 : 16384;
        const std::size_t frames = 2 * per + 100;
        Bytes data;
        for (const int step : {1, -2}) { // left rises by 1, right falls by 2
            for (std::size_t start = 0; start < frames; start += per) {
                const std::size_t n = std::min(per, frames - start);
                std::vector<int> deltas(n, step);
                deltas[0] = static_cast<int>(start + 1) * step; // each block restarts at 0
                const Bytes block = Counted(WidestWidthBlock(deltas, bits));
                data.insert(data.end(), block.begin(), block.end());
            }
        }
        const auto got = Convert(Its(bits == 8 ? 0x0D : 0x0F, 0x01, frames, data));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->samples.size(), 2 * frames);
        const int scale = bits == 8 ? 256 : 1;
        for (std::size_t i = 0; i < frames; ++i) {
            const auto left = static_cast<std::int16_t>(
                ((static_cast<int>(i) + 1) & (bits == 8 ? 0xFF : 0xFFFF)) * scale);
            const auto right = static_cast<std::int16_t>(
                ((-2 * (static_cast<int>(i) + 1)) & (bits == 8 ? 0xFF : 0xFFFF)) * scale);
            if (got->samples[2 * i] != left || got->samples[2 * i + 1] != right)
                FAIL() << "frame " << i;
        }
    }
}

// Data larger than the converter's steps arrives whole and in order: 16-bit
// stereo (two read positions), unsigned 16-bit mono with an odd last byte,
// and ADPCM.
TEST(DecodeFile, LongDataCrossesSteps) {
    {
        const std::size_t frames = 300'001;
        const Bytes data = Ramp(4 * frames);
        const auto got = Convert(Its(0x07, 0x01, frames, data));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->samples.size(), 2 * frames);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto left = static_cast<std::int16_t>(Get16(data, 2 * i));
            const auto right = static_cast<std::int16_t>(Get16(data, 2 * frames + 2 * i));
            if (got->samples[2 * i] != left || got->samples[2 * i + 1] != right)
                FAIL() << "stereo frame " << i;
        }
    }
    {
        const Bytes data = Ramp(1'300'001);
        const auto got = Convert(ItsFile(0x03, 0x00, 8363, data));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->wave.data.size(), data.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint8_t want = (i % 2 == 1) ? data[i] ^ 0x80 : data[i];
            if (got->wave.data[i] != want)
                FAIL() << "unsigned byte " << i;
        }
    }
    {
        const std::size_t frames = 1'500'001;
        Bytes data(16, 1); // every step adds 1
        const Bytes nibbles = Ramp((frames + 1) / 2);
        data.insert(data.end(), nibbles.begin(), nibbles.end());
        const auto got = Convert(Its(0x01, 0xFF, frames, data));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->samples.size(), frames);
        for (std::size_t i = 0; i < frames; ++i) {
            if (got->samples[i] != static_cast<std::int16_t>(((i + 1) & 0xFF) << 8))
                FAIL() << "ADPCM value " << i;
        }
    }
}

} // namespace
