// Loops and names kept in the WAVE file: the smpl chunk's fields and loop
// records in the trackers' order, the LIST/INFO name in UTF-8, pad bytes and
// the RIFF size, the file left as it was when the option is off, and a real
// reader's view of the result.

#include "ConvertSample.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <memory>

#ifdef ORVIK_HAVE_SNDFILE
#include <sndfile.h>
#endif

using namespace testfiles;

namespace {

// An 8-bit .its of 100 frames with flags, loops and a name.
Bytes Looped(std::uint8_t flags, std::array<std::uint32_t, 4> loops = {},
             const std::string& name = "", std::uint32_t rate = 22050) {
    Bytes b = ItsFile(flags, 0x01, rate, Ramp(100));
    Put32(b, 48, 100);
    Put32(b, 52, loops[0]);
    Put32(b, 56, loops[1]);
    Put32(b, 64, loops[2]);
    Put32(b, 68, loops[3]);
    std::copy(name.begin(), name.end(), b.begin() + 20);
    return b;
}

struct Written {
    Bytes bytes;
    std::vector<std::string> ids; // chunk ids in file order
    Wave wave;
};

std::optional<Written> Convert(const Bytes& source, bool keepLoops) {
    TempDir dir;
    WriteFile(dir / "in.its", source);
    if (!ConvertSample(dir / "in.its", dir / "out.wav", {.keepLoops = keepLoops})) {
        ADD_FAILURE() << LastError;
        return std::nullopt;
    }
    Written w{*ReadFile(dir / "out.wav"), {}, {}};
    const auto wave = ParseWave(w.bytes);
    if (!wave) {
        ADD_FAILURE() << "not a WAVE file";
        return std::nullopt;
    }
    w.wave = *wave;
    EXPECT_EQ(wave->riffSize, w.bytes.size() - 8);
    // Walk the chunks, pads included, to the very end of the file.
    std::size_t at = 12;
    while (at + 8 <= w.bytes.size()) {
        w.ids.emplace_back(w.bytes.begin() + at, w.bytes.begin() + at + 4);
        const std::uint32_t size = Get32(w.bytes, at + 4);
        at += 8 + size + (size & 1);
    }
    EXPECT_EQ(at, w.bytes.size()) << "chunks and pads fill the file exactly";
    return w;
}

struct LoopRecord {
    std::uint32_t type, start, end;
    bool operator==(const LoopRecord&) const = default;
};

std::vector<LoopRecord> LoopRecords(const Bytes& smpl) {
    std::vector<LoopRecord> records;
    const std::uint32_t count = Get32(smpl, 28);
    EXPECT_EQ(smpl.size(), 36 + 24 * count);
    for (std::uint32_t i = 0; i < count && 36 + 24 * (i + 1) <= smpl.size(); ++i) {
        const std::size_t at = 36 + 24 * i;
        EXPECT_EQ(Get32(smpl, at), 0u) << "cue point";
        EXPECT_EQ(Get32(smpl, at + 16), 0u) << "fraction";
        EXPECT_EQ(Get32(smpl, at + 20), 0u) << "play count: forever";
        records.push_back({Get32(smpl, at + 4), Get32(smpl, at + 8), Get32(smpl, at + 12)});
    }
    return records;
}

// Off, the option changes nothing: the 44-byte header and the data.
TEST(WaveChunks, OffWritesHeaderAndDataOnly) {
    const auto w = Convert(Looped(0xF1, {10, 90, 20, 40}, "Bass"), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->bytes.size(), 44u + 200);
    EXPECT_EQ(w->ids, (std::vector<std::string>{"fmt ", "data"}));
}

struct LoopCase {
    const char* name;
    std::uint8_t flags;
    std::array<std::uint32_t, 4> points; // loop begin, end, sustain begin, end
    std::vector<LoopRecord> records;
};

class LoopRecordTest : public testing::TestWithParam<LoopCase> {};

TEST_P(LoopRecordTest, WritesTrackerOrder) {
    const auto& c = GetParam();
    const auto w = Convert(Looped(c.flags, c.points), true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ids, (std::vector<std::string>{"fmt ", "data", "smpl"}));
    EXPECT_EQ(LoopRecords(w->wave.chunks.at("smpl")), c.records);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopRecordTest,
                         testing::Values(
                             // Ends are inclusive in the chunk: IT's exclusive end - 1.
                             LoopCase{"Forward", 0x11, {10, 90, 0, 0}, {{0, 10, 89}}},
                             LoopCase{"PingPong", 0x51, {0, 100, 0, 0}, {{1, 0, 99}}},
                             // Sustain loop first, then the normal loop.
                             LoopCase{"Both", 0xB1, {10, 90, 20, 40}, {{1, 20, 39}, {0, 10, 89}}},
                             // A sustain loop alone gets an empty second record.
                             LoopCase{
                                 "SustainOnly", 0x21, {0, 0, 20, 40}, {{0, 20, 39}, {0, 0, 0}}},
                             LoopCase{"None", 0x01, {10, 90, 20, 40}, {}},
                             LoopCase{"Invalid", 0x31, {90, 10, 20, 101}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveChunks, SmplFields) {
    const std::pair<std::uint32_t, std::uint32_t> periods[] = {
        {44100, 22675}, {22050, 45351}, {8363, 119574}, {0, 119574}};
    for (const auto& [rate, period] : periods) {
        SCOPED_TRACE(rate);
        const auto w = Convert(Looped(0x01, {}, "", rate), true);
        ASSERT_TRUE(w);
        const Bytes& smpl = w->wave.chunks.at("smpl");
        ASSERT_EQ(smpl.size(), 36u);
        EXPECT_EQ(Get32(smpl, 0), 0u); // manufacturer
        EXPECT_EQ(Get32(smpl, 4), 0u); // product
        EXPECT_EQ(Get32(smpl, 8), period);
        EXPECT_EQ(Get32(smpl, 12), 60u); // unity note: middle C
        EXPECT_EQ(Get32(smpl, 16), 0u);  // pitch fraction
        EXPECT_EQ(Get32(smpl, 32), 0u);  // sampler data
    }
}

struct NameCase {
    const char* name;
    std::string stored;
    std::string inam; // UTF-8 text without its zero; empty: no LIST chunk
};

class NameTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameTest, WritesInam) {
    const auto& c = GetParam();
    const auto w = Convert(Looped(0x01, {}, c.stored), true);
    ASSERT_TRUE(w);
    if (c.inam.empty()) {
        EXPECT_EQ(w->ids, (std::vector<std::string>{"fmt ", "data", "smpl"}));
        return;
    }
    ASSERT_EQ(w->ids, (std::vector<std::string>{"fmt ", "data", "smpl", "LIST"}));
    const Bytes& list = w->wave.chunks.at("LIST");
    ASSERT_GE(list.size(), 12u);
    EXPECT_EQ(std::string(list.begin(), list.begin() + 8), "INFOINAM");
    const std::uint32_t size = Get32(list, 8);
    EXPECT_EQ(size, c.inam.size() + 1) << "the terminating zero counts";
    EXPECT_EQ(list.size(), 12 + size + (size & 1)) << "one pad byte after an odd size";
    ASSERT_LE(12 + size, list.size());
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 12 + size), c.inam + '\0');
    if (size & 1) {
        EXPECT_EQ(list.back(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameTest,
    testing::Values(NameCase{"Plain", "Bass Drum", "Bass Drum"},
                    NameCase{"EvenText", "Snare", "Snare"},
                    NameCase{"TrailingBlanks", "Hat    ", "Hat"},
                    // Code page 437: 0x82 is e acute, 0x0E a double note, 0xB0 a shade.
                    NameCase{"CodePage437", "Caf\x82 \x0E\xB0",
                             "Caf\xC3\xA9 \xE2\x99\xAB\xE2\x96\x91"},
                    NameCase{"JunkAfterZero", std::string("Pad\0junk", 8), "Pad"},
                    NameCase{"Empty", "", ""}, NameCase{"OnlyBlanks", "     ", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An odd data chunk gets its pad byte when chunks follow it.
TEST(WaveChunks, OddDataIsPadded) {
    const auto w = Convert(ItsFile(0x03, 0x01, 8363, Ramp(1001)), true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->wave.dataSize, 1001u);
    EXPECT_EQ(w->bytes[44 + 1001], 0);
    EXPECT_EQ(std::string(w->bytes.begin() + 44 + 1002, w->bytes.begin() + 44 + 1006), "smpl");
}

// The largest 8-bit sample whose plain WAVE file fits the RIFF size has no
// room for the chunks: refused before anything is written (a sparse file).
TEST(WaveChunks, ChunksCountTowardsTheSizeLimit) {
    TempDir dir;
    WriteFile(dir / "big.its", ItsFile(0x01, 0x01, 8363, {}));
    fs::resize_file(dir / "big.its", 80 + (std::uint64_t{0xFFFFFFFF} - 36) / 2);
    EXPECT_FALSE(ConvertSample(dir / "big.its", dir / "big.wav", {.keepLoops = true}));
    EXPECT_EQ(LastError, "Sample too large");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"big.its"});
}

#ifdef SNDFILE_INFO
// A reader nobody here wrote finds the loops, the unity note and the name.
TEST(WaveChunks, ReadableByLibsndfile) {
    TempDir dir;
    WriteFile(dir / "in.its", Looped(0xB1, {10, 90, 20, 40}, "Caf\x82 Drum"));
    ASSERT_TRUE(ConvertSample(dir / "in.its", dir / "out.wav", {.keepLoops = true})) << LastError;
    const auto report = ToolReport(SNDFILE_INFO, dir / "out.wav");
    ASSERT_TRUE(report);
    SCOPED_TRACE(*report);
    for (const char* line :
         {"Midi Note    : 60", "Period       : 45351 nsec", "Loop Count   : 2",
          "Type :  1  Start :    20  End :    39", "Type :  0  Start :    10  End :    89",
          "INAM : Caf\xC3\xA9 Drum", "Frames      : 100"})
        EXPECT_NE(report->find(line), std::string::npos) << line;
    EXPECT_EQ(report->find("rror"), std::string::npos) << "no complaint";
}
#endif

#ifdef ORVIK_HAVE_SNDFILE
// libsndfile's own API reads back what was written: rate, frames, samples,
// the unity note, both loops (its ends exclusive again) and the name.
TEST(WaveChunks, LibsndfileApiReadsLoopsAndName) {
    TempDir dir;
    WriteFile(dir / "in.its", Looped(0xB1, {10, 90, 20, 40}, "Caf\x82 Drum"));
    ASSERT_TRUE(ConvertSample(dir / "in.its", dir / "out.wav", {.keepLoops = true})) << LastError;

    SF_INFO format{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(
        sf_open((dir / "out.wav").c_str(), SFM_READ, &format), sf_close);
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    EXPECT_EQ(format.samplerate, 22050);
    EXPECT_EQ(format.channels, 1);
    ASSERT_EQ(format.frames, 100);
    std::vector<short> samples(100);
    ASSERT_EQ(sf_read_short(file.get(), samples.data(), 100), 100);
    const Bytes ramp = Ramp(100);
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(samples[i], static_cast<short>(ramp[i] << 8)) << i;

    SF_INSTRUMENT instrument{};
    ASSERT_EQ(sf_command(file.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    EXPECT_EQ(instrument.basenote, 60);
    ASSERT_EQ(instrument.loop_count, 2);
    EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_ALTERNATING);
    EXPECT_EQ(instrument.loops[0].start, 20u);
    EXPECT_EQ(instrument.loops[0].end, 40u);
    EXPECT_EQ(instrument.loops[1].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(instrument.loops[1].start, 10u);
    EXPECT_EQ(instrument.loops[1].end, 90u);

    const char* title = sf_get_string(file.get(), SF_STR_TITLE);
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title, "Caf\xC3\xA9 Drum");
}

// Stereo comes out as two interleaved channels to libsndfile too.
TEST(WaveChunks, LibsndfileApiReadsStereo) {
    TempDir dir;
    Bytes source = ItsFile(0x07, 0x01, 44100, {0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFE, 0xFF});
    Put32(source, 48, 2);
    WriteFile(dir / "in.its", source);
    ASSERT_TRUE(ConvertSample(dir / "in.its", dir / "out.wav", {.keepLoops = true})) << LastError;
    SF_INFO format{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(
        sf_open((dir / "out.wav").c_str(), SFM_READ, &format), sf_close);
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    EXPECT_EQ(format.channels, 2);
    ASSERT_EQ(format.frames, 2);
    std::vector<short> samples(4);
    ASSERT_EQ(sf_readf_short(file.get(), samples.data(), 2), 2);
    EXPECT_EQ(samples, (std::vector<short>{1, -1, 2, -2}));
}
#elif !defined(_WIN32) // the Windows build's outputs are compared with the Linux build's
TEST(WaveChunks, LibsndfileApiReadsLoopsAndName) {
    FAIL() << "libsndfile was not found when the tests were configured (scripts/install-deps "
              "installs libsndfile1-dev)";
}
#endif

} // namespace
