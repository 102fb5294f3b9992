// Whole conversions on disk: the WAVE header written, the sample values, the
// removal of sources and the names of files.

#include "ConvertSample.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

using namespace testfiles;

namespace {

// Tests ConvertSample end to end: each test builds an ITS or ST3 source in a fresh TempDir with
// ItsFile, St3File and Ramp, converts it, and reads the output back byte by byte. The expected
// sizes show the layout: a first ItsFile argument of 0x01 means 8-bit data widened to two bytes a
// sample, 0x03 means 16-bit data copied, and ST3 data is always 8-bit. Parameterised suites cover
// the 44-byte header, sample values and source removal. Single tests cover large sources,
// detection by content, non-ASCII paths and targets that are the source. Failures print LastError
// so a broken conversion shows its reason.
struct HeaderCase {
    const char* name;
    Bytes source;
    std::uint32_t rate;
    std::uint32_t byteRate;
    std::uint32_t dataSize;
};

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

// Checks every field of the 44-byte mono 16-bit PCM header. The RIFF size is dataSize plus 36,
// which is the file length minus 8. Then come fmt length 16, format 1, one channel, block align 2
// and 16 bits, with byteRate equal to twice the rate, so 14901 gives 29802.
TEST_P(HeaderTest, WritesCanonicalHeader) {
    const auto& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in.its", c.source);
    ASSERT_TRUE(ConvertSample(dir / "in.its", dir / "out.wav")) << LastError;

    const Bytes out = *ReadFile(dir / "out.wav");
    // Its16OddData has 1001 data bytes, so the file must be exactly 1045 bytes: no RIFF pad byte
    // is expected after odd data.
    ASSERT_EQ(out.size(), 44u + c.dataSize) << "no pad byte, no other chunk";
    EXPECT_EQ(std::string(out.begin(), out.begin() + 4), "RIFF");
    EXPECT_EQ(Get32(out, 4), c.dataSize + 36);
    EXPECT_EQ(std::string(out.begin() + 8, out.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Get32(out, 16), 16u);
    EXPECT_EQ(Get16(out, 20), 1u);
    EXPECT_EQ(Get16(out, 22), 1u);
    EXPECT_EQ(Get32(out, 24), c.rate);
    EXPECT_EQ(Get32(out, 28), c.byteRate);
    EXPECT_EQ(Get16(out, 32), 2u);
    EXPECT_EQ(Get16(out, 34), 16u);
    EXPECT_EQ(std::string(out.begin() + 36, out.begin() + 40), "data");
    EXPECT_EQ(Get32(out, 40), c.dataSize);
}

// dataSize is twice the sample count for 8-bit sources (Ramp(10) gives 20, ST3 Ramp(6) gives 12)
// and the byte count for 16-bit ones (Ramp(1000) gives 1000). HeaderOnly must still yield a valid
// 44-byte file.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTest,
    testing::Values(
        HeaderCase{"Its8Signed", ItsFile(0x01, 0x01, 44100, Ramp(10)), 44100, 88200, 20},
        HeaderCase{"Its8Unsigned", ItsFile(0x01, 0x00, 22050, Ramp(7)), 22050, 44100, 14},
        HeaderCase{"Its16", ItsFile(0x03, 0x01, 44100, Ramp(1000)), 44100, 88200, 1000},
        HeaderCase{"Its16OddRate", ItsFile(0x03, 0x01, 14901, Ramp(8)), 14901, 29802, 8},
        HeaderCase{"Its16OddData", ItsFile(0x03, 0x01, 8363, Ramp(1001)), 8363, 16726, 1001},
        HeaderCase{"St3", St3File(44100, Ramp(6)), 44100, 88200, 12},
        HeaderCase{"HeaderOnly", ItsFile(0x01, 0x01, 8363, {}), 8363, 16726, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
    const char* name;
    Bytes source;
    std::vector<std::uint16_t> samples;
};

class SampleValueTest : public testing::TestWithParam<SampleCase> {};

// An 8-bit sample becomes the high byte of a 16-bit word with a zero low byte. Unsigned input has
// its top bit flipped first: 0x00 becomes 0x80 and gives 0x8000, and 0xFF gives 0x7F00.
TEST_P(SampleValueTest, WidensIntoHighByte) {
    const auto& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in", c.source);
    ASSERT_TRUE(ConvertSample(dir / "in", dir / "out.wav")) << LastError;
    const Bytes out = *ReadFile(dir / "out.wav");
    // Output length follows from the expected samples alone, so a case with n samples expects 44 +
    // 2n bytes.
    ASSERT_EQ(out.size(), 44 + 2 * c.samples.size());
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        EXPECT_EQ(Get16(out, 44 + 2 * i), c.samples[i]) << "sample " << i;
}

// In Its16Unsigned the bytes 34 12 read as 0x1234, and 0x1234 XOR 0x8000 gives 0x9234. The bytes
// 00 80 give 0x8000, which flips to 0x0000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleValueTest,
    testing::Values(
        // Unsigned: 0x80 is silence.
        SampleCase{
            "ItsUnsigned", ItsFile(0x01, 0x00, 8363, {0x80, 0x00, 0xFF}), {0x0000, 0x8000, 0x7F00}},
        SampleCase{"ItsSigned",
                   ItsFile(0x01, 0x01, 8363, {0x7F, 0x80, 0x00, 0xFF}),
                   {0x7F00, 0x8000, 0x0000, 0xFF00}},
        // Convert flags other than bit 0 do not change 8-bit data here.
        SampleCase{"ItsSignedOtherBits", ItsFile(0x01, 0xF1, 8363, {0x7F, 0x80}), {0x7F00, 0x8000}},
        SampleCase{
            "St3AlwaysUnsigned", St3File(8363, {0x80, 0x00, 0xFF}), {0x0000, 0x8000, 0x7F00}},
        // Signed 16-bit data is copied as it is.
        SampleCase{
            "Its16Copied", ItsFile(0x03, 0x01, 8363, {0x34, 0x12, 0x00, 0x80}), {0x1234, 0x8000}},
        // Convert bit 0 applies to 16-bit data too: unsigned values get their
        // top bit flipped.
        SampleCase{"Its16Unsigned",
                   ItsFile(0x03, 0x00, 8363, {0x34, 0x12, 0x00, 0x80}),
                   {0x9234, 0x0000}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sources larger than the converter's working buffer go through in steps; every
// byte must arrive once, in order, across the step boundaries.
TEST(ConvertSample, LargeSourcesCrossStepBoundaries) {
    TempDir dir;
    // 1,300,001 bytes is an odd count, so the last step of the conversion is a partial one.
    const Bytes data8 = Ramp(1'300'001);
    WriteFile(dir / "a.its", ItsFile(0x01, 0x00, 8363, data8));
    ASSERT_TRUE(ConvertSample(dir / "a.its", dir / "a.wav")) << LastError;
    const Bytes out8 = *ReadFile(dir / "a.wav");
    ASSERT_EQ(out8.size(), 44 + 2 * data8.size());
    for (std::size_t i = 0; i < data8.size(); ++i) {
        // Compares raw bytes, low then high, with the unsigned flip data[i] XOR 0x80. FAIL returns
        // at the first bad sample instead of reporting over a million failures.
        if (out8[44 + 2 * i] != 0 || out8[45 + 2 * i] != (data8[i] ^ 0x80)) {
            FAIL() << "8-bit sample " << i << " wrong";
        }
    }

    // An odd 16-bit byte count, 2,500,003, must still be copied whole, including the trailing
    // byte, so the output is exactly 44 plus that count.
    const Bytes data16 = Ramp(2'500'003);
    WriteFile(dir / "b.its", ItsFile(0x03, 0x01, 8363, data16));
    ASSERT_TRUE(ConvertSample(dir / "b.its", dir / "b.wav")) << LastError;
    const Bytes out16 = *ReadFile(dir / "b.wav");
    ASSERT_EQ(out16.size(), 44 + data16.size());
    EXPECT_TRUE(std::equal(data16.begin(), data16.end(), out16.begin() + 44));
}

// A file name's ending does not decide its format; the content does.
TEST(ConvertSample, NameDoesNotDecideFormat) {
    TempDir dir;
    // The extensions are swapped on purpose. a.wav at 44 + 4 bytes proves the ITS 16-bit path ran,
    // and b.wav at 44 + 8 proves the ST3 8-bit path ran.
    WriteFile(dir / "really-its.st3", ItsFile(0x03, 0x01, 8000, Ramp(4)));
    WriteFile(dir / "really-st3.its", St3File(8000, Ramp(4)));
    ASSERT_TRUE(ConvertSample(dir / "really-its.st3", dir / "a.wav"));
    ASSERT_TRUE(ConvertSample(dir / "really-st3.its", dir / "b.wav"));
    EXPECT_EQ(ReadFile(dir / "a.wav")->size(), 44u + 4) << "16-bit data copied";
    EXPECT_EQ(ReadFile(dir / "b.wav")->size(), 44u + 8) << "8-bit data widened";
}

TEST(ConvertSample, NonAsciiPaths) {
    TempDir dir;
    // u8 literals make fs::path read these names as UTF-8 on every platform.
    const fs::path folder = dir / fs::path(u8"Klänge ♫");
    fs::create_directory(folder);
    const fs::path source = folder / fs::path(u8"Bass – tief.its");
    const fs::path target = folder / fs::path(u8"Bass – tief.wav");
    WriteFile(source, ItsFile(0x01, 0x01, 8363, Ramp(3)));
    ASSERT_TRUE(ConvertSample(source, target)) << LastError;
    EXPECT_EQ(ReadFile(target)->size(), 44u + 6);
}

TEST(ConvertSample, ReplacesPreviousTarget) {
    TempDir dir;
    WriteFile(dir / "in.its", ItsFile(0x01, 0x01, 8363, Ramp(3)));
    // The old target is 5000 bytes of 0xAA, larger than the new 50-byte output, so the size check
    // proves it was replaced rather than partly overwritten.
    WriteFile(dir / "out.wav", Bytes(5000, 0xAA));
    ASSERT_TRUE(ConvertSample(dir / "in.its", dir / "out.wav", {.overwrite = true}));
    EXPECT_EQ(ReadFile(dir / "out.wav")->size(), 44u + 6);
    // Names must list exactly these two files, so any temporary used while writing is gone.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"in.its", "out.wav"})) << "no temporary left";
}

struct RemoveCase {
    const char* name;
    bool removeSource;
    bool validSource;
    bool sourceRemains;
};

class RemoveSourceTest : public testing::TestWithParam<RemoveCase> {};

// 100 bytes of 0x01 are not a valid sample. The source must vanish only when removal was asked for
// and conversion succeeded, and a target must appear only on success.
TEST_P(RemoveSourceTest, DeletesOnlyAfterSuccess) {
    const auto& c = GetParam();
    TempDir dir;
    WriteFile(dir / "in.its", c.validSource ? ItsFile(0x01, 1, 8363, Ramp(3)) : Bytes(100, 1));
    const bool ok = ConvertSample(dir / "in.its", dir / "in.wav", {.removeSource = c.removeSource});
    EXPECT_EQ(ok, c.validSource);
    EXPECT_EQ(fs::exists(dir / "in.its"), c.sourceRemains);
    EXPECT_EQ(fs::exists(dir / "in.wav"), c.validSource);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoveSourceTest,
                         testing::Values(RemoveCase{"OnSuccess", true, true, false},
                                         RemoveCase{"OffSuccess", false, true, true},
                                         RemoveCase{"OnFailure", true, false, true},
                                         RemoveCase{"OffFailure", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Converting a file onto itself replaces it with the WAVE data; deleting the
// "source" afterwards would delete the only copy.
TEST(ConvertSample, TargetThatIsTheSourceIsNeverDeleted) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    const std::vector<std::pair<const char*, fs::path>> spellings = {
        {"same path", dir / "s.its"},
        {"other spelling", dir / "sub" / ".." / "s.its"},
#ifndef _WIN32 // symbolic links need rights that Windows users rarely have
        {"symbolic link", dir / "link.its"},
#endif
        {"hard link", dir / "hard.its"},
    };
    for (const auto& [what, target] : spellings) {
        SCOPED_TRACE(what);
        // Rewritten each pass because the previous pass turned s.its into WAVE data.
        WriteFile(dir / "s.its", ItsFile(0x01, 1, 8363, Ramp(3)));
        std::error_code ec;
        // The error_code overloads keep the first pass, where the links do not exist yet, from
        // throwing.
        fs::remove(dir / "link.its", ec);
        fs::remove(dir / "hard.its", ec);
#ifndef _WIN32
        fs::create_symlink(dir / "s.its", dir / "link.its");
#endif
        fs::create_hard_link(dir / "s.its", dir / "hard.its");

        // Without leave to replace, nothing is touched at all.
        EXPECT_FALSE(ConvertSample(dir / "s.its", target, {.removeSource = true}));
        EXPECT_EQ(LastError, "Output file exists");
        // The target still has its source size of 80 + 3 bytes, so the refused call changed
        // nothing.
        EXPECT_EQ(ReadFile(target)->size(), 80u + 3);
        // With overwrite set, the call must succeed even though removeSource names the same file,
        // and the WAVE output must remain readable through the target spelling.
        ASSERT_TRUE(ConvertSample(dir / "s.its", target, {.removeSource = true, .overwrite = true}))
            << LastError;
        const auto written = ReadFile(target);
        ASSERT_TRUE(written) << "the converted file must survive";
        EXPECT_EQ(written->size(), 44u + 6);
        EXPECT_EQ(std::string(written->begin(), written->begin() + 4), "RIFF");
    }
}

#ifdef SNDFILE_INFO
// A reader nobody here wrote agrees with the header written.
TEST(ConvertSample, ReadableByLibsndfile) {
    TempDir dir;
    struct Case {
        Bytes source;
        const char* rate;
        const char* frames;
    };
    // The 16-bit case is Ramp(2000) bytes, which is 1000 two-byte frames.
    const Case cases[] = {{ItsFile(0x01, 0x01, 22050, Ramp(1000)), "22050", "1000"},
                          {ItsFile(0x03, 0x01, 44100, Ramp(2000)), "44100", "1000"},
                          {St3File(8363, Ramp(500)), "8363", "500"}};
    // overwrite is set because out.wav from the previous case already exists.
    for (const auto& c : cases) {
        WriteFile(dir / "in", c.source);
        ASSERT_TRUE(ConvertSample(dir / "in", dir / "out.wav", {.overwrite = true}));
        const auto report = ToolReport(SNDFILE_INFO, dir / "out.wav");
        ASSERT_TRUE(report);
        SCOPED_TRACE(*report);
        EXPECT_NE(report->find(std::string("Sample Rate : ") + c.rate), std::string::npos);
        EXPECT_NE(report->find(std::string("Frames      : ") + c.frames), std::string::npos);
        EXPECT_NE(report->find("Channels    : 1"), std::string::npos);
        // WAV container, 16-bit PCM.
        EXPECT_NE(report->find("Format      : 0x00010002"), std::string::npos);
    }
}
#elif !defined(_WIN32) // the Windows build's outputs are compared with the Linux build's
// Fails instead of skipping, so a missing sndfile-info on a non-Windows build cannot pass
// unnoticed.
TEST(ConvertSample, ReadableByLibsndfile) {
    FAIL() << "sndfile-info was not found when the tests were configured (scripts/install-deps "
              "installs sndfile-programs)";
}
#endif

} // namespace
