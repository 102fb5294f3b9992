// File names that break naive code: blanks, quotes, new lines, leading
// dashes, bytes that are not UTF-8, the longest names and over-long paths.
// Each is converted, by the library and by the command line, or refused with
// a clear message; never mangled.

#include "ConvertSample.h"
#include "RunProgram.h"
#include "TargetName.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <climits>

using namespace testfiles;

namespace {

#ifdef _WIN32
// Windows forbids quotes, new lines, '|', '*', '?' and bytes that are not
// text in names; the rest of the odd ones stay.
const std::vector<std::string> kNames = {
    "with blanks  in it.its",
    "'apostrophes' and %PATH% ^caret.its",
    "-leading-dash.its",
    "--force.its",
    "$(touch pwned) `x` ;&.its",
    "[glob].its",
    std::string(251, 'x') + ".its", // 255 characters, the longest name
};
#else
const std::vector<std::string> kNames = {
    "with blanks  in it.its",
    "quote\"s and 'apostrophes'.its",
    "new\nline.its",
    "-leading-dash.its",
    "--force.its",
    "\xff\xfe not utf-8 \x80.its",
    "$(touch pwned) `x` ;|&.its",
    "*?[glob].its",
    "back\\slash.its",
    std::string(251, 'x') + ".its", // 255 bytes, the longest name
};
#endif

TEST(BadPath, LibraryConvertsOddNames) {
    TempDir dir;
    for (const auto& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path source = dir / name;
        const fs::path target = dir / TargetName(name);
        WriteFile(source, ItsFile(0x01, 0x01, 8363, Ramp(10)));
        ASSERT_TRUE(ConvertSample(source, target)) << LastError;
        EXPECT_EQ(ReadFile(target)->size(), 44u + 20);
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST(BadPath, CommandLineConvertsOddNames) {
    TempDir dir;
    std::vector<std::string> args = {ORVIK_CONVERT_EXE, "-q", "--"};
    for (const auto& name : kNames) {
        WriteFile(dir / name, ItsFile(0x01, 0x01, 8363, Ramp(10)));
        args.push_back(runprogram::Arg(dir / name));
    }
    runprogram::Child child = runprogram::Start(args);
    ASSERT_EQ(runprogram::Wait(child), 0);
    for (const auto& name : kNames) {
        SCOPED_TRACE(name);
        const auto wave = ReadFile(dir / TargetName(name));
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->size(), 44u + 20);
    }
    EXPECT_FALSE(fs::exists(dir / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "--force.wav.wav"));
}

// A 253-byte name ending in ".s3i" gets ".wav" appended: 257 bytes, more than
// a file name may have. The target cannot be made; nothing else happens.
TEST(BadPath, TargetNameTooLong) {
    TempDir dir;
    const std::string name = std::string(249, 'y') + ".s3i";
    WriteFile(dir / name, St3File(8363, Ramp(10)));
    EXPECT_FALSE(ConvertSample(dir / name, dir / TargetName(name), {.removeSource = true}));
#ifdef _WIN32
    // Windows looks such a name up as missing; it fails at the rename.
    EXPECT_EQ(LastError, "Error writing output file");
#else
    EXPECT_EQ(LastError, "Error opening output file");
#endif
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
}

// A path longer than the system accepts at all.
TEST(BadPath, PathLongerThanTheSystemAllows) {
    TempDir dir;
    fs::path deep = dir.path();
    while (deep.native().size() <= PATH_MAX + 100)
        deep /= std::string(200, 'd');
    const fs::path source = deep / "a.its";
    LastError.clear();
    EXPECT_FALSE(ConvertSample(source, deep / "a.wav"));
    EXPECT_EQ(LastError, "Error opening input file");

    const fs::path target = deep / "a.wav";
    WriteFile(dir / "a.its", ItsFile(0x01, 0x01, 8363, Ramp(10)));
    EXPECT_FALSE(ConvertSample(dir / "a.its", target, {.removeSource = true}));
    EXPECT_EQ(LastError, "Error opening output file");
    EXPECT_TRUE(fs::exists(dir / "a.its"));
}

} // namespace
