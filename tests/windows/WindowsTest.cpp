// What only Windows can get wrong: names beyond the ANSI code page on the
// command line and in what it prints, DOS device names, read-only and
// hard-linked targets, and paths that start with '/'.

#include "CliTestSupport.h"
#include "ConvertSample.h"
#include "PathText.h"

#include <gtest/gtest.h>

namespace clitest {
namespace {

const Bytes kSamples = {0x00, 0x7F, 0x80, 0xFF, 0x01};

fs::path P(const char* utf8) {
    return Utf8ToPath(utf8);
}

// Greek, Japanese and the euro sign: none is in the usual ANSI code pages
// together, and "Ωmega" turns into "Omega" through a best-fit conversion.
const char* const kNonAscii[] = {"\xCE\xA9mega.st3", "\xE6\x97\xA5\xE6\x9C\xAC.st3",
                                 "\xE2\x82\xAC"
                                 "uro.st3"};

std::string Wav(const std::string& st3) {
    return st3.substr(0, st3.size() - 4) + ".wav";
}

TEST(Windows, NonAsciiNamesOnTheCommandLine) {
    TempDir dir;
    std::vector<std::string> args;
    std::string expected;
    for (const char* name : kNonAscii) {
        WriteFile(dir.path() / P(name), St3File(kSamples));
        args.push_back(name);
        expected += "Converted " + std::string(name) + " -> " + Wav(name) + "\n";
    }
    const RunResult run = RunConvert(dir.path(), args);
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(run.out, expected + "3 of 3 file(s) converted\n");
    for (const char* name : kNonAscii)
        EXPECT_TRUE(ReadWave(dir.path() / P(Wav(name).c_str()))) << name;
}

TEST(Windows, NonAsciiNamesFoundByRecursive) {
    TempDir dir;
    const std::string folder = "\xCE\xA3\xCF\x8D\xCE\xBD\xCE\xBF\xCE\xBB\xCE\xBF"; // Σύνολο
    std::string expected;
    for (const char* name : {kNonAscii[0], kNonAscii[2], kNonAscii[1]}) { // in name order
        WriteFile(dir.path() / P(folder.c_str()) / P(name), St3File(kSamples));
        expected += "Converted " + folder + "/" + name + " -> " + folder + "/" + Wav(name) + "\n";
    }
    const RunResult run = RunConvert(dir.path(), {"-r", folder});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, expected + "3 of 3 file(s) converted\n");
}

// The name that a best-fit conversion would turn it into exists too: only
// the named file is converted and removed.
TEST(Windows, RemoveSourceTakesTheNamedFileOnly) {
    TempDir dir;
    const Bytes omega = St3File(Bytes(7, 0x22));
    WriteFile(dir.path() / P(kNonAscii[0]), St3File(kSamples));
    WriteFile(dir.path() / "Omega.st3", omega);
    const RunResult run = RunConvert(dir.path(), {"--remove-source", kNonAscii[0]});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_FALSE(fs::exists(dir.path() / P(kNonAscii[0])));
    EXPECT_EQ(ReadWave(dir.path() / P(Wav(kNonAscii[0]).c_str()))->data, Widened(kSamples, false));
    EXPECT_EQ(ReadFile(dir.path() / "Omega.st3"), omega);
    EXPECT_FALSE(fs::exists(dir.path() / "Omega.wav"));
}

// /f and /help are paths, not options; a path from the root of the drive
// works like any other.
TEST(Windows, SlashStartsAPathNotAnOption) {
    TempDir dir;
    for (const char* arg : {"/f", "/help"}) {
        SCOPED_TRACE(arg);
        const RunResult run = RunConvert(dir.path(), {arg});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, std::string("Error opening input file - ") + arg +
                               "\n0 of 1 file(s) converted\n");
        EXPECT_EQ(run.err, "");
    }
    WriteFile(dir.path() / "kick.its", ItsFile(kSamples));
    const std::string rooted = PathToUtf8(dir.path().relative_path() / "kick.its");
    const std::string slashed = "/" + runprogram::PortableText(rooted);
    const RunResult run = RunConvert(dir.path(), {slashed});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_TRUE(ReadWave(dir.path() / "kick.wav"));
}

// A device name opens the device, whatever follows the dot: such a target is
// refused and nothing is written anywhere.
TEST(Windows, DeviceNamesAreNeverTargets) {
    TempDir dir;
    WriteFile(dir.path() / "kick.its", ItsFile(kSamples));
    for (const char* name : {"CON.wav", "nul.wav", "NUL", "COM1.wav", "lpt9.wav", "aux .wav",
                             "CONOUT$.wav", "Prn.tmp.wav"}) {
        SCOPED_TRACE(name);
        LastError.clear();
        EXPECT_FALSE(
            ConvertSample(dir.path() / "kick.its", dir.path() / name, {.removeSource = true}));
        EXPECT_NE(LastError, "");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"kick.its"});
    }
}

TEST(Windows, DeviceNamesAreNeverSources) {
    TempDir dir;
    for (const char* name : {"NUL", "CON", "nul.its", "COM1.st3"}) {
        SCOPED_TRACE(name);
        const RunResult run = RunConvert(dir.path(), {"--remove-source", name});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, std::string("Error opening input file - ") + name +
                               "\n0 of 1 file(s) converted\n");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    }
}

TEST(Windows, ReadOnlyTargetIsKept) {
    TempDir dir;
    WriteFile(dir.path() / "kick.its", ItsFile(kSamples));
    WriteFile(dir.path() / "kick.wav", Bytes{'o', 'l', 'd'});
    fs::permissions(dir.path() / "kick.wav",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const RunResult run = RunConvert(dir.path(), {"-f", "--remove-source", "kick.its"});
    fs::permissions(dir.path() / "kick.wav", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Error opening output file - kick.its\n0 of 1 file(s) converted\n");
    EXPECT_EQ(ReadFile(dir.path() / "kick.wav"), (Bytes{'o', 'l', 'd'}));
    EXPECT_TRUE(fs::exists(dir.path() / "kick.its"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"kick.its", "kick.wav"}));
}

// The target is another name of the source itself: it is replaced by the
// WAVE file, and the source, being the target, is not removed.
TEST(Windows, HardLinkedTargetIsReplaced) {
    TempDir dir;
    const Bytes source = ItsFile(kSamples);
    WriteFile(dir.path() / "kick.its", source);
    fs::create_hard_link(dir.path() / "kick.its", dir.path() / "kick.wav");
    const RunResult run = RunConvert(dir.path(), {"-f", "--remove-source", "kick.its"});
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(ReadWave(dir.path() / "kick.wav")->data, Widened(kSamples, true));
    EXPECT_EQ(ReadFile(dir.path() / "kick.its"), source);
}

// Beyond MAX_PATH (260 characters) the file layer uses the \\?\ form.
TEST(Windows, PathLongerThanMaxPath) {
    TempDir dir;
    fs::path deep = dir.path();
    while (deep.native().size() < 300)
        deep /= std::string(60, 'd');
    fs::create_directories(deep);
    WriteFile(deep / "kick.its", ItsFile(kSamples));
    ASSERT_TRUE(ConvertSample(deep / "kick.its", deep / "kick.wav", {.removeSource = true}))
        << LastError;
    EXPECT_EQ(ReadWave(deep / "kick.wav")->data, Widened(kSamples, true));
    EXPECT_FALSE(fs::exists(deep / "kick.its"));
}

} // namespace
} // namespace clitest
