// The format decision on header bytes alone: magics, their order, rates and
// the size limits of a WAVE file.

#include "SampleInfo.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace testfiles;

namespace {

struct MagicCase {
    const char* name;
    Bytes head;
    ConvertStatus status;
    SampleFormat format;
};

Bytes WithBytes(Bytes b, std::size_t at, const char* text) {
    std::memcpy(b.data() + at, text, std::strlen(text) + (std::strlen(text) < 4 ? 1 : 0));
    return b;
}

Bytes WithType(Bytes b, std::uint8_t type) {
    b[0] = type;
    return b;
}

class MagicTest : public testing::TestWithParam<MagicCase> {};

TEST_P(MagicTest, DecidesByContent) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.head.size(), info), c.status);
    if (c.status == ConvertStatus::Ok) {
        EXPECT_EQ(info.format, c.format);
    }
}

const Bytes kBlank(80, 0);
const Bytes kIts = ItsFile(0, 1, 8363, {});
const Bytes kSt3 = St3File(8363, {});

INSTANTIATE_TEST_SUITE_P(
    Cases, MagicTest,
    testing::Values(
        MagicCase{"Imps", kIts, ConvertStatus::Ok, SampleFormat::ImpulseTracker},
        MagicCase{"Scrs", kSt3, ConvertStatus::Ok, SampleFormat::ScreamTracker3},
        // A header with both magics is read as Impulse Tracker, which is tested first.
        MagicCase{"BothMagics", WithBytes(kIts, 76, "SCRS"), ConvertStatus::Ok,
                  SampleFormat::ImpulseTracker},
        MagicCase{"LowerCaseImps", WithBytes(kBlank, 0, "imps"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"LowerCaseScrs", WithBytes(kBlank, 76, "scrs"), ConvertStatus::InvalidFormat, {}},
        // "IMP" and a zero byte: the zero ends the text, so it is no magic.
        MagicCase{"ImpZero", WithBytes(kBlank, 0, "IMP"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"ScrsAtZero", WithBytes(kBlank, 0, "SCRS"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"ImpsAt76", WithBytes(kBlank, 76, "IMPS"), ConvertStatus::InvalidFormat, {}},
        MagicCase{"AllZero", kBlank, ConvertStatus::InvalidFormat, {}},
        // "SCRI" is a sample only with type 1; otherwise an AdLib instrument.
        MagicCase{"ScriSample", WithBytes(kSt3, 76, "SCRI"), ConvertStatus::Ok,
                  SampleFormat::ScreamTracker3},
        MagicCase{"ScriAdlib",
                  WithType(WithBytes(kSt3, 76, "SCRI"), 2),
                  ConvertStatus::InvalidFormat,
                  {}},
        MagicCase{"ScriEmpty",
                  WithType(WithBytes(kSt3, 76, "SCRI"), 0),
                  ConvertStatus::InvalidFormat,
                  {}},
        // Shorter than a header: never decided from leftovers.
        MagicCase{
            "ShortImps", Bytes(kIts.begin(), kIts.begin() + 79), ConvertStatus::InvalidFormat, {}},
        MagicCase{"Empty", Bytes{}, ConvertStatus::InvalidFormat, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
    const char* name;
    Bytes head;
    std::uint64_t fileSize;
    ConvertStatus status;
    std::uint32_t rate;
    std::uint32_t byteRate;
    std::uint64_t outputBytes;
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RatesAndSizes) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.fileSize, info), c.status);
    if (c.status != ConvertStatus::Ok)
        return;
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.ByteRate(), c.byteRate);
    EXPECT_EQ(info.outputBytes, c.outputBytes);
    EXPECT_EQ(info.dataBytes, c.fileSize - 80);
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    testing::Values(
        LayoutCase{"Its8", ItsFile(0x01, 1, 44100, {}), 80 + 10, ConvertStatus::Ok, 44100, 88200,
                   20},
        // The C5 speed is frames per second for 16-bit samples too: not halved.
        LayoutCase{"Its16", ItsFile(0x03, 1, 44100, {}), 80 + 1000, ConvertStatus::Ok, 44100, 88200,
                   1000},
        LayoutCase{"Its16OddRate", ItsFile(0x03, 1, 14901, {}), 80 + 4, ConvertStatus::Ok, 14901,
                   29802, 4},
        LayoutCase{"Its16OddData", ItsFile(0x03, 1, 8000, {}), 80 + 1001, ConvertStatus::Ok, 8000,
                   16000, 1001},
        LayoutCase{"St3", St3File(44100, {}), 80 + 5, ConvertStatus::Ok, 44100, 88200, 10},
        // A rate of 0 would give a WAVE file that players refuse.
        LayoutCase{"ZeroRate", ItsFile(0x01, 1, 0, {}), 81, ConvertStatus::Ok, 8363, 16726, 2},
        LayoutCase{"HeaderOnly", ItsFile(0x01, 1, 8363, {}), 80, ConvertStatus::Ok, 8363, 16726, 0},
        LayoutCase{"HighestRate", ItsFile(0x01, 1, 0x7FFFFFFF, {}), 81, ConvertStatus::Ok,
                   0x7FFFFFFF, 0xFFFFFFFE, 2},
        // The byte rate would not fit its 32-bit field.
        LayoutCase{"RateTooHigh", ItsFile(0x01, 1, 0x80000000, {}), 81,
                   ConvertStatus::UnsupportedRate, 0, 0, 0},
        // The largest outputs whose RIFF size (output + 36) still fits 32 bits.
        LayoutCase{"Largest8Bit", ItsFile(0x01, 1, 8363, {}), 80 + (kMax32 - 36) / 2,
                   ConvertStatus::Ok, 8363, 16726, (kMax32 - 36) / 2 * 2},
        LayoutCase{"TooLarge8Bit", ItsFile(0x01, 1, 8363, {}), 80 + (kMax32 - 36) / 2 + 1,
                   ConvertStatus::SampleTooLarge, 0, 0, 0},
        LayoutCase{"Largest16Bit", ItsFile(0x03, 1, 8363, {}), 80 + kMax32 - 36, ConvertStatus::Ok,
                   8363, 16726, kMax32 - 36},
        LayoutCase{"TooLarge16Bit", ItsFile(0x03, 1, 8363, {}), 80 + kMax32 - 35,
                   ConvertStatus::SampleTooLarge, 0, 0, 0},
        LayoutCase{"Huge", St3File(8363, {}), std::uint64_t{1} << 40, ConvertStatus::SampleTooLarge,
                   0, 0, 0},
        // Compressed blocks do not say how many frames they hold: without a
        // length there is nothing to decode them by (and no 44-byte file
        // passes for their conversion). Without data, there is nothing lost.
        LayoutCase{"CompressedNoLength", ItsFile(0x09, 1, 8363, {}), 80 + 100,
                   ConvertStatus::NoLength, 0, 0, 0},
        LayoutCase{"CompressedNoLengthNoData", ItsFile(0x09, 1, 8363, {}), 80, ConvertStatus::Ok,
                   8363, 16726, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A Scream Tracker header's own 16-bit and stereo bits are read; its data
// stays unsigned.
TEST(SampleInfo, St3ReadsItsOwnFlags) {
    Bytes head = St3File(22050, {});
    head[31] = 0x06;
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(head, 100, info), ConvertStatus::Ok);
    EXPECT_EQ(info.bits, 16u);
    EXPECT_FALSE(info.isSigned);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.frames, 5u);
    EXPECT_EQ(info.ByteRate(), 22050u * 4);
}

// An .its header with a length and a sample pointer.
Bytes Its(std::uint8_t flags, std::uint8_t cvt, std::uint32_t length, std::uint32_t pointer = 0) {
    Bytes b = ItsFile(flags, cvt, 8363, {});
    Put32(b, 48, length);
    Put32(b, 72, pointer);
    return b;
}

// An .st3 header with flags, pack, length and memseg (high byte first).
Bytes St3(std::uint8_t flags, std::uint32_t length, std::array<std::uint8_t, 3> memSeg = {},
          std::uint8_t pack = 0) {
    Bytes b = St3File(8363, {});
    b[31] = flags;
    b[30] = pack;
    Put32(b, 16, length);
    std::copy(memSeg.begin(), memSeg.end(), b.begin() + 13);
    return b;
}

struct PlacementCase {
    const char* name;
    Bytes head;
    std::uint64_t fileSize;
    std::uint64_t dataOffset;
    std::uint64_t frames;
    std::uint64_t dataBytes;
    std::uint64_t outputBytes;
    std::uint64_t secondChannelOffset; // checked for stereo only
};

class PlacementTest : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FindsTheData) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.fileSize, info), ConvertStatus::Ok);
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.frames, c.frames);
    EXPECT_EQ(info.dataBytes, c.dataBytes);
    EXPECT_EQ(info.outputBytes, c.outputBytes);
    if (info.channels == 2) {
        EXPECT_EQ(info.secondChannelOffset, c.secondChannelOffset);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    testing::Values(
        PlacementCase{"ItsPointer", Its(0x01, 1, 0, 100), 200, 100, 100, 100, 200, 0},
        // Writers that leave the pointer 0, or point into the header or past
        // the end: the data follows the header.
        PlacementCase{"ItsPointerZero", Its(0x01, 1, 0, 0), 200, 80, 120, 120, 240, 0},
        PlacementCase{"ItsPointerInHeader", Its(0x01, 1, 0, 40), 200, 80, 120, 120, 240, 0},
        PlacementCase{"ItsPointerPastEnd", Its(0x01, 1, 0, 201), 200, 80, 120, 120, 240, 0},
        PlacementCase{"ItsPointerAtEnd", Its(0x01, 1, 0, 200), 200, 200, 0, 0, 0, 0},
        // memseg x 16: 00 05 00 is 80, 00 07 00 is 112; byte 13 is the high
        // byte, so 01 00 00 is 1 MiB.
        PlacementCase{"St3MemSeg80", St3(0, 0, {0, 5, 0}), 200, 80, 120, 120, 240, 0},
        PlacementCase{"St3MemSeg112", St3(0, 0, {0, 7, 0}), 200, 112, 88, 88, 176, 0},
        PlacementCase{"St3MemSegHighByte", St3(0, 0, {1, 0, 0}), 0x100010, 0x100000, 16, 16, 32, 0},
        PlacementCase{"St3MemSegLowWordOrder", St3(0, 0, {0, 0, 1}), 0x2000, 0x1000, 0x1000, 0x1000,
                      0x2000, 0},
        PlacementCase{"St3MemSegZero", St3(0, 0, {0, 0, 0}), 200, 80, 120, 120, 240, 0},
        PlacementCase{"St3MemSegPastEnd", St3(0, 0, {0, 16, 0}), 200, 80, 120, 120, 240, 0},
        // A length cuts off trailing bytes, and is cut to what the file holds.
        PlacementCase{"LengthShorterThanFile", Its(0x01, 1, 50), 180, 80, 50, 50, 100, 0},
        PlacementCase{"LengthLongerThanFile", Its(0x01, 1, 500), 180, 80, 100, 100, 200, 0},
        PlacementCase{"Length16Bit", Its(0x03, 1, 10), 105, 80, 10, 20, 20, 0},
        PlacementCase{"Length16BitClipped", Its(0x03, 1, 20), 105, 80, 12, 24, 24, 0},
        PlacementCase{"St3Length", St3(0, 30, {0, 5, 0}), 180, 80, 30, 30, 60, 0},
        // No length: the rest of the file; plain 16-bit data keeps an odd byte.
        PlacementCase{"NoLength16BitOdd", Its(0x03, 1, 0), 80 + 1001, 80, 500, 1001, 1001, 0},
        PlacementCase{"NoLength16BitBigEndianOdd", Its(0x03, 3, 0), 80 + 1001, 80, 500, 1000, 1000,
                      0},
        // Split stereo: the right channel follows `frames` left values.
        PlacementCase{"Stereo8", Its(0x05, 1, 10), 80 + 30, 80, 10, 20, 40, 90},
        PlacementCase{"Stereo16", Its(0x07, 1, 10), 80 + 40, 80, 10, 40, 40, 100},
        // Cut short, the right channel still starts after `length` left
        // values; what the file lacks of it is silence, never left values.
        PlacementCase{"StereoClipped", Its(0x05, 1, 10), 80 + 15, 80, 10, 15, 40, 90},
        PlacementCase{"StereoLeftClipped", Its(0x05, 1, 10), 80 + 6, 80, 6, 6, 24, 90},
        PlacementCase{"StereoNoLength", St3(0x06, 0, {0, 5, 0}), 80 + 18, 80, 4, 16, 16, 88},
        // ADPCM: a 16-byte table, then two values per byte.
        PlacementCase{"Adpcm", Its(0x01, 0xFF, 0), 80 + 21, 80, 10, 21, 20, 0},
        PlacementCase{"AdpcmOddLength", Its(0x01, 0xFF, 9), 80 + 21, 80, 9, 21, 18, 0},
        PlacementCase{"AdpcmNoTable", Its(0x01, 0xFF, 0), 80 + 15, 80, 0, 0, 0, 0},
        // Compressed: the header's length until the blocks are walked.
        PlacementCase{"Compressed", Its(0x09, 1, 5000), 80 + 30, 80, 5000, 30, 10000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodingCase {
    const char* name;
    Bytes head;
    ConvertStatus status;
    SampleEncoding encoding;
    bool isSigned;
    bool bigEndian;
};

class EncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, FollowsTheFlags) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, c.head.size() + 64, info), c.status);
    if (c.status != ConvertStatus::Ok)
        return;
    EXPECT_EQ(info.encoding, c.encoding);
    EXPECT_EQ(info.isSigned, c.isSigned);
    EXPECT_EQ(info.bigEndian, c.bigEndian);
}

using E = SampleEncoding;
constexpr auto kOk = ConvertStatus::Ok;
constexpr auto kUnsupported = ConvertStatus::UnsupportedEncoding;

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodingTest,
    testing::Values(
        EncodingCase{"Signed8", Its(0x01, 0x01, 0), kOk, E::Pcm, true, false},
        EncodingCase{"Unsigned8", Its(0x01, 0x00, 0), kOk, E::Pcm, false, false},
        EncodingCase{"Unsigned16", Its(0x03, 0x00, 0), kOk, E::Pcm, false, false},
        EncodingCase{"BigEndian16", Its(0x03, 0x03, 0), kOk, E::Pcm, true, true},
        // Byte order means nothing for 8-bit data, byte delta nothing for it either.
        EncodingCase{"BigEndian8", Its(0x01, 0x03, 0), kOk, E::Pcm, true, false},
        EncodingCase{"ByteDelta8", Its(0x01, 0x09, 0), kOk, E::Pcm, true, false},
        EncodingCase{"Delta8", Its(0x01, 0x04, 0), kOk, E::Delta, true, false},
        EncodingCase{"DeltaBigEndian16", Its(0x03, 0x06, 0), kOk, E::Delta, true, true},
        // Byte delta wins over delta and byte order.
        EncodingCase{"ByteDelta16", Its(0x03, 0x0E, 0), kOk, E::ByteDelta, true, false},
        EncodingCase{"Adpcm", Its(0x01, 0xFF, 0), kOk, E::Adpcm4, true, false},
        // 0xFF on 16-bit data is no ADPCM mark but a set of bits.
        EncodingCase{"All16", Its(0x03, 0xFF, 0), kOk, E::ByteDelta, true, false},
        // The compressed flag decides first; then only convert bit 2 counts.
        EncodingCase{"It214", Its(0x09, 0x01, 1), kOk, E::It214, true, false},
        EncodingCase{"It214Unsigned", Its(0x0B, 0x00, 1), kOk, E::It214, true, false},
        EncodingCase{"It215", Its(0x09, 0x05, 1), kOk, E::It215, true, false},
        EncodingCase{"It215WithAllBits", Its(0x09, 0xFF, 1), kOk, E::It215, true, false},
        // Bits no reader honours are ignored.
        EncodingCase{"IgnoredBits", Its(0x01, 0x31, 0), kOk, E::Pcm, true, false},
        // An external sample and an FM instrument hold no sample data.
        EncodingCase{"External", Its(0x01, 0x80, 0), kUnsupported, {}, false, false},
        EncodingCase{"FmInstrument", Its(0x01, 0x40, 12), kUnsupported, {}, false, false},
        EncodingCase{"Cvt40NotFm", Its(0x01, 0x40, 13), kOk, E::Pcm, false, false},
        EncodingCase{"StereoAdpcm", Its(0x05, 0xFF, 0), kUnsupported, {}, false, false},
        EncodingCase{"St3Plain", St3(0x04, 0), kOk, E::Pcm, false, false},
        EncodingCase{"St3Adpcm", St3(0x00, 0, {}, 4), kOk, E::Adpcm4, true, false},
        EncodingCase{"St3Adpcm16", St3(0x04, 0, {}, 4), kUnsupported, {}, false, false},
        EncodingCase{"St3AdpcmStereo", St3(0x02, 0, {}, 4), kUnsupported, {}, false, false},
        EncodingCase{"St3Dp30Adpcm", St3(0x00, 0, {}, 1), kUnsupported, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stereo doubles the byte rate, which must still fit 32 bits.
TEST(SampleInfo, StereoByteRateFits) {
    SampleInfo info;
    Bytes head = Its(0x05, 1, 0);
    Put32(head, 60, 0x3FFFFFFF);
    ASSERT_EQ(ReadSampleInfo(head, 100, info), ConvertStatus::Ok);
    EXPECT_EQ(info.ByteRate(), 0xFFFFFFFCu);
    Put32(head, 60, 0x40000000);
    EXPECT_EQ(ReadSampleInfo(head, 100, info), ConvertStatus::UnsupportedRate);
}

struct LoopCase {
    const char* name;
    Bytes head;
    std::optional<std::array<std::uint32_t, 3>> loop; // begin, end, ping-pong
    std::optional<std::array<std::uint32_t, 3>> sustain;
};

Bytes WithLoops(std::uint8_t flags, std::uint32_t begin, std::uint32_t end,
                std::uint32_t sustainBegin = 0, std::uint32_t sustainEnd = 0) {
    Bytes b = Its(flags, 1, 100);
    Put32(b, 52, begin);
    Put32(b, 56, end);
    Put32(b, 64, sustainBegin);
    Put32(b, 68, sustainEnd);
    return b;
}

Bytes St3WithLoop(std::uint8_t flags, std::uint32_t begin, std::uint32_t end) {
    Bytes b = St3(flags, 100);
    Put32(b, 20, begin);
    Put32(b, 24, end);
    return b;
}

class LoopTest : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopTest, KeepsOnlyValidLoops) {
    const auto& c = GetParam();
    SampleInfo info;
    ASSERT_EQ(ReadSampleInfo(c.head, 80 + 100, info), ConvertStatus::Ok);
    const auto asArray = [](const std::optional<SampleLoop>& l) {
        return l ? std::optional(std::array<std::uint32_t, 3>{l->begin, l->end, l->pingPong})
                 : std::nullopt;
    };
    EXPECT_EQ(asArray(info.loop), c.loop);
    EXPECT_EQ(asArray(info.sustainLoop), c.sustain);
}

using L = std::array<std::uint32_t, 3>;

INSTANTIATE_TEST_SUITE_P(
    Cases, LoopTest,
    testing::Values(LoopCase{"Forward", WithLoops(0x11, 10, 90), L{10, 90, 0}, std::nullopt},
                    LoopCase{"PingPong", WithLoops(0x51, 10, 90), L{10, 90, 1}, std::nullopt},
                    LoopCase{"Both", WithLoops(0xB1, 10, 100, 20, 40), L{10, 100, 0}, L{20, 40, 1}},
                    LoopCase{"SustainOnly", WithLoops(0x21, 0, 0, 20, 40), std::nullopt,
                             L{20, 40, 0}},
                    // Points without the loop bit, or a ping-pong bit alone, are no loop.
                    LoopCase{"FlagOff", WithLoops(0x41, 10, 90), std::nullopt, std::nullopt},
                    LoopCase{"Empty", WithLoops(0x11, 50, 50), std::nullopt, std::nullopt},
                    LoopCase{"Backwards", WithLoops(0x11, 60, 50), std::nullopt, std::nullopt},
                    LoopCase{"PastTheEnd", WithLoops(0x11, 10, 101), std::nullopt, std::nullopt},
                    LoopCase{"St3Loop", St3WithLoop(0x01, 5, 60), L{5, 60, 0}, std::nullopt},
                    LoopCase{"St3LoopOff", St3WithLoop(0x00, 5, 60), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The name ends at its first zero byte (junk may follow) and loses trailing
// blanks; the text is kept in its own code page.
TEST(SampleInfo, Names) {
    struct Case {
        Bytes head;
        std::size_t at;
        std::string stored;
        std::string name;
    };
    const Case cases[] = {
        {Its(0x01, 1, 0), 20, std::string("Bass Drum   \0junk", 17), "Bass Drum"},
        {Its(0x01, 1, 0), 20, std::string(26, 'x'), std::string(26, 'x')},
        {Its(0x01, 1, 0), 20, "   ", ""},
        {St3(0, 0), 48, std::string("Caf\x82 ", 5), "Caf\x82"},
        {St3(0, 0), 48, std::string(28, 'y'), std::string(28, 'y')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Bytes head = c.head;
        std::copy(c.stored.begin(), c.stored.end(), head.begin() + c.at);
        SampleInfo info;
        ASSERT_EQ(ReadSampleInfo(head, 80, info), ConvertStatus::Ok);
        EXPECT_EQ(std::string(info.name.begin(), info.name.begin() + info.nameLength), c.name);
    }
}

} // namespace
