// orvik-convert run as a user runs it, on generated samples in a temporary
// folder; each case checks standard output, the exit status and the files.

#include "CliTestSupport.h"

#include <functional>

namespace clitest {
namespace {

// These bytes cover zero, the signed extremes 0x7F and 0x80, 0xFF and 1. Both sign conversions are
// therefore tested at their edges. For example, unsigned 0x80 widens to high byte 0x00, and 0xFF
// widens to 0x7F.
const Bytes kSamples = {0x00, 0x7F, 0x80, 0xFF, 0x01};
// 120 bytes of 'x' match neither sample format. Each case using them expects "Invalid sample
// format" or an untouched existing file.
const Bytes kGarbage(120, 'x');

// One run of the program. setup builds files in a fresh temporary folder, args are passed as
// given, and out must match all of standard output. check then inspects the folder.
struct Case {
    std::string name;
    std::function<void(const fs::path&)> setup;
    std::vector<std::string> args;
    int exitStatus;
    std::string out; // all of standard output
    std::function<void(const fs::path&)> check;
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Every converted sample in these cases is expected as mono 16-bit PCM. SCOPED_TRACE puts the file
// path into any failure below it.
void ExpectWave(const fs::path& path, const Bytes& data, std::uint32_t rate) {
    SCOPED_TRACE(path.string());
    const auto wave = ReadWave(path);
    ASSERT_TRUE(wave) << "not a WAVE file";
    EXPECT_EQ(wave->channels, 1);
    EXPECT_EQ(wave->bitsPerSample, 16);
    EXPECT_EQ(wave->sampleRate, rate);
    EXPECT_EQ(wave->data, data);
}

// ListFiles returns a sorted list, so the expected list is sorted too. This lets each case list
// files in any order.
void ExpectFiles(const fs::path& dir, std::vector<std::string> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListFiles(dir), expected);
}

// An 8-bit sample of 100 frames with a loop over frames 10 to 90 and a name.
Bytes LoopedItsFile() {
    // An 8-bit signed sample of 100 bytes of 1. The values 10 and 90 and the name "Kick" reappear
    // in --info as "loop 10-90" and name "Kick".
    Bytes b = ItsFile(Bytes(100, 1));
    b[18] |= 0x10; // loop on
    PutU32(b, 0x34, 10);
    PutU32(b, 0x38, 90);
    std::memcpy(b.data() + 0x14, "Kick", 4);
    return b;
}

// Looks for text anywhere in the raw bytes. This is used where extra chunks make ReadWave reject
// the file, since ReadWave insists on a 44-byte header.
bool Contains(const Bytes& bytes, std::string_view text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The cases share one harness. Standard error must stay empty in each of them, and every failure
// is reported on standard output.
const std::vector<Case> kCases = {
    {"TargetNaming",
     [](const fs::path& d) {
         // A lowercase .its or .st3 extension is replaced with .wav.
         WriteFile(d / "kick.its", ItsFile(kSamples, false, true, 8363));
         // Only the last extension is replaced: a.b.st3 becomes a.b.wav.
         WriteFile(d / "a.b.st3", St3File(kSamples, 22050));
         // An upper-case extension is not replaced but kept, so the target becomes LOUD.ITS.wav.
         WriteFile(d / "LOUD.ITS", ItsFile(kSamples));
         // .s3i is kept too, with .wav appended, yet the file still converts as a Scream Tracker 3
         // sample. St3File data is unsigned, hence Widened(..., false) at 494.
         WriteFile(d / "snare.s3i", St3File(kSamples));
         // The content decides: an Impulse Tracker sample without a known name.
         WriteFile(d / "noext", ItsFile({1, 2, 3, 4}, true));
     },
     {"kick.its", "a.b.st3", "LOUD.ITS", "snare.s3i", "noext"},
     0,
     "Converted kick.its -> kick.wav\n"
     "Converted a.b.st3 -> a.b.wav\n"
     "Converted LOUD.ITS -> LOUD.ITS.wav\n"
     "Converted snare.s3i -> snare.s3i.wav\n"
     "Converted noext -> noext.wav\n"
     "5 of 5 file(s) converted\n",
     [](const fs::path& d) {
         ExpectWave(d / "kick.wav", Widened(kSamples, true), 8363);
         ExpectWave(d / "a.b.wav", Widened(kSamples, false), 22050);
         ExpectWave(d / "LOUD.ITS.wav", Widened(kSamples, true), 8363);
         ExpectWave(d / "snare.s3i.wav", Widened(kSamples, false), 8363);
         const auto wave = ReadWave(d / "noext.wav");
         ASSERT_TRUE(wave);
         // 16-bit data is expected byte for byte as in the source, so no widening applies.
         EXPECT_EQ(wave->data, (Bytes{1, 2, 3, 4}));
         ExpectFiles(d, {"kick.its", "kick.wav", "a.b.st3", "a.b.wav", "LOUD.ITS", "LOUD.ITS.wav",
                         "snare.s3i", "snare.s3i.wav", "noext", "noext.wav"});
     }},
    {"RecursiveKeepsStructureUnderOutputDir",
     [](const fs::path& d) {
         // -r picks files by extension in any case, so c.ITS and d.S3I are found. notes.txt and
         // old.wav are not, whatever their content.
         WriteFile(d / "lib/b.its", ItsFile(kSamples));
         WriteFile(d / "lib/a.st3", St3File(kSamples));
         // An unsigned Impulse Tracker sample is widened like Scream Tracker data, as checked at
         // 522.
         WriteFile(d / "lib/drums/c.ITS", ItsFile(kSamples, false, false));
         WriteFile(d / "lib/drums/deep/d.S3I", St3File(kSamples));
         // Only sample names are taken from folders, whatever the content.
         WriteFile(d / "lib/notes.txt", ItsFile(kSamples));
         WriteFile(d / "lib/old.wav", kGarbage);
     },
     {"-r", "lib", "-o", "out"},
     0,
     "Converted lib/a.st3 -> out/a.wav\n"
     "Converted lib/b.its -> out/b.wav\n"
     "Converted lib/drums/c.ITS -> out/drums/c.ITS.wav\n"
     "Converted lib/drums/deep/d.S3I -> out/drums/deep/d.S3I.wav\n"
     "4 of 4 file(s) converted\n",
     [](const fs::path& d) {
         ExpectFiles(d, {"lib/b.its", "lib/a.st3", "lib/drums/c.ITS", "lib/drums/deep/d.S3I",
                         "lib/notes.txt", "lib/old.wav", "out/a.wav", "out/b.wav",
                         "out/drums/c.ITS.wav", "out/drums/deep/d.S3I.wav"});
         ExpectWave(d / "out/drums/c.ITS.wav", Widened(kSamples, false), 8363);
     }},
    {"CutShortSampleHasANote",
     [](const fs::path& d) {
         Bytes cut = ItsFile(kSamples);
         // The frame count in the header is set above the 5 bytes present. The run still succeeds
         // and prints a note with a thousands separator.
         testfiles::Put32(cut, 48, 1000); // the header gives 1,000 frames; the file holds 5
         WriteFile(d / "cut.its", cut);
     },
     {"cut.its"},
     0,
     "Converted cut.its -> cut.wav\n"
     "  note: cut short: 5 of 1,000 frames\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) { ExpectWave(d / "cut.wav", Widened(kSamples, true), 8363); }},
    {"RecursiveBesideSources",
     [](const fs::path& d) {
         // Without -o, each WAVE file goes beside its source. Files outside the named folder are
         // untouched.
         WriteFile(d / "lib/sub/y.st3", St3File(kSamples));
         WriteFile(d / "elsewhere/z.its", ItsFile(kSamples));
     },
     {"-r", "lib"},
     0,
     "Converted lib/sub/y.st3 -> lib/sub/y.wav\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) {
         ExpectFiles(d, {"lib/sub/y.st3", "lib/sub/y.wav", "elsewhere/z.its"});
     }},
    // Two sources that would meet at one WAVE file: the second fails naming
    // the first, and keeps its source even with --force and --remove-source.
    {"TwoSourcesOneTarget",
     [](const fs::path& d) {
         // Both stems are x, so both would target lib/x.wav. x.its comes first by name and wins.
         WriteFile(d / "lib/x.its", ItsFile(kSamples));
         WriteFile(d / "lib/x.st3", St3File(kSamples));
     },
     {"-r", "-f", "--remove-source", "lib"},
     1,
     "Converted lib/x.its -> lib/x.wav\n"
     "Same target as lib/x.its - lib/x.st3\n"
     "1 of 2 file(s) converted\n",
     [](const fs::path& d) {
         // x.its was converted and removed. x.st3 failed and is kept. lib/x.wav holds
         // signed-widened data, proving it came from x.its and was not replaced despite -f.
         ExpectFiles(d, {"lib/x.st3", "lib/x.wav"});
         ExpectWave(d / "lib/x.wav", Widened(kSamples, true), 8363);
     }},
    // Several folders keep their own names under the output folder, as
    // cp -r puts them; a file named directly goes straight into it.
    {"TwoFoldersIntoOneOutputFolder",
     [](const fs::path& d) {
         WriteFile(d / "one/k.its", ItsFile(kSamples));
         // Same file name as one/k.its. The output folders one and two keep them apart.
         WriteFile(d / "two/k.its", ItsFile({1, 2}));
         WriteFile(d / "two/deep/d.st3", St3File({1, 2}));
         // A file named directly goes straight into the output folder, with no folder of its own.
         WriteFile(d / "loose.its", ItsFile({3}));
     },
     {"-r", "one", "two/", "loose.its", "-o", "out"},
     0,
     "Converted one/k.its -> out/one/k.wav\n"
     "Converted two/deep/d.st3 -> out/two/deep/d.wav\n"
     "Converted two/k.its -> out/two/k.wav\n"
     "Converted loose.its -> out/loose.wav\n"
     "4 of 4 file(s) converted\n",
     [](const fs::path& d) {
         // The trailing '/' in "two/" still gives out/two. Within a folder, deep/d.st3 is
         // converted before k.its because it sorts first by byte. The arguments themselves keep
         // their command-line order.
         ExpectWave(d / "out/one/k.wav", Widened(kSamples, true), 8363);
         ExpectWave(d / "out/two/k.wav", Widened({1, 2}, true), 8363);
         ExpectWave(d / "out/two/deep/d.wav", Widened({1, 2}, false), 8363);
         ExpectWave(d / "out/loose.wav", Widened({3}, true), 8363);
     }},
    // Two folders of one name meet in one folder: the second's file fails
    // naming the first, and its source stays even with --remove-source.
    {"TwoFoldersOfOneNameIntoOneOutputFolder",
     [](const fs::path& d) {
         // Both x/lib and y/lib map to out/lib, so y/lib/k.its meets x/lib/k.its's target.
         WriteFile(d / "x/lib/k.its", ItsFile(kSamples));
         WriteFile(d / "y/lib/k.its", ItsFile({1, 2}));
         WriteFile(d / "y/lib/other.its", ItsFile({1, 2}));
     },
     {"-r", "-f", "--remove-source", "x/lib", "y/lib", "-o", "out"},
     1,
     "Converted x/lib/k.its -> out/lib/k.wav\n"
     "Same target as x/lib/k.its - y/lib/k.its\n"
     "Converted y/lib/other.its -> out/lib/other.wav\n"
     "2 of 3 file(s) converted\n",
     [](const fs::path& d) {
         // Only the failed source remains. x/lib/k.its and y/lib/other.its were converted and
         // removed.
         ExpectFiles(d, {"y/lib/k.its", "out/lib/k.wav", "out/lib/other.wav"});
         ExpectWave(d / "out/lib/k.wav", Widened(kSamples, true), 8363);
     }},
    // The target of `a` is the sample a.wav, still to be read: `a` fails.
    {"TargetIsALaterSource",
     [](const fs::path& d) {
         // The sample named "a" targets a.wav, which is itself a source named later. "a" fails
         // even with -f.
         WriteFile(d / "a", ItsFile(kSamples));
         WriteFile(d / "a.wav", St3File(kSamples));
     },
     {"-f", "a", "a.wav"},
     1,
     "Target is the source of a.wav - a\n"
     "Converted a.wav -> a.wav.wav\n"
     "1 of 2 file(s) converted\n",
     [](const fs::path& d) {
         // a.wav is left exactly as written. Its own target is a.wav.wav, since .wav is not
         // replaced.
         EXPECT_EQ(ReadFile(d / "a.wav"), St3File(kSamples));
         ExpectWave(d / "a.wav.wav", Widened(kSamples, false), 8363);
     }},
#ifndef _WIN32
    // Names are bytes: one that is no UTF-8 is converted, and stays apart
    // from the name its display form would give.
    {"NamesThatAreNoUtf8",
     [](const fs::path& d) {
         // The second name's bytes sort before 0xFF, so it is converted first. Each keeps a WAVE
         // file of its own.
         WriteFile(d / "lib/\xff.its", ItsFile(kSamples));
         WriteFile(d / "lib/\xef\xbf\xbd.its", ItsFile({1, 2}));
     },
     {"-r", "lib"},
     0,
     "Converted lib/\xef\xbf\xbd.its -> lib/\xef\xbf\xbd.wav\n"
     "Converted lib/\xff.its -> lib/\xff.wav\n"
     "2 of 2 file(s) converted\n",
     [](const fs::path& d) {
         ExpectWave(d / "lib/\xff.wav", Widened(kSamples, true), 8363);
         ExpectWave(d / "lib/\xef\xbf\xbd.wav", Widened({1, 2}, true), 8363);
     }},
#endif
    {"ExplicitFileIntoNewOutputDir",
     [](const fs::path& d) { WriteFile(d / "in/deep/z.its", ItsFile(kSamples)); },
     {"in/deep/z.its", "--output-dir", "new/out"},
     0,
     "Converted in/deep/z.its -> new/out/z.wav\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) { ExpectWave(d / "new/out/z.wav", Widened(kSamples, true), 8363); }},
    {"FolderWithoutRecursiveFails",
     [](const fs::path& d) {
         // A folder without -r is a failure with a hint. The remaining paths are still processed,
         // and the exit status becomes 1.
         WriteFile(d / "lib/a.its", ItsFile(kSamples));
         WriteFile(d / "kick.its", ItsFile(kSamples));
     },
     {"lib", "kick.its"},
     1,
     "Is a folder (use --recursive to convert its files) - lib\n"
     "Converted kick.its -> kick.wav\n"
     "1 of 2 file(s) converted\n",
     [](const fs::path& d) {
         ExpectFiles(d, {"lib/a.its", "kick.its", "kick.wav"});
     }},
    {"ExistingTargetIsSkipped",
     [](const fs::path& d) {
         // The existing kick.wav is left alone and kick.its is not counted as converted. A skip
         // alone does not make the exit status 1.
         WriteFile(d / "kick.its", ItsFile(kSamples));
         WriteFile(d / "kick.wav", kGarbage);
         WriteFile(d / "snare.its", ItsFile(kSamples));
     },
     {"kick.its", "snare.its"},
     0,
     "Skipped kick.its: kick.wav exists\n"
     "Converted snare.its -> snare.wav\n"
     "1 of 2 file(s) converted\n",
     [](const fs::path& d) {
         EXPECT_EQ(ReadFile(d / "kick.wav"), kGarbage);
         ExpectWave(d / "snare.wav", Widened(kSamples, true), 8363);
     }},
    {"ForceOverwritesExistingTarget",
     [](const fs::path& d) {
         WriteFile(d / "kick.its", ItsFile(kSamples));
         WriteFile(d / "kick.wav", kGarbage);
     },
     {"-f", "kick.its"},
     0,
     "Converted kick.its -> kick.wav\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) { ExpectWave(d / "kick.wav", Widened(kSamples, true), 8363); }},
    {"TargetThatIsAFolderFailsEvenWithoutForce",
     [](const fs::path& d) {
         // A folder in the target's place is an error even without -f, not a skip.
         WriteFile(d / "kick.its", ItsFile(kSamples));
         fs::create_directories(d / "kick.wav");
     },
     {"kick.its"},
     1,
     "Error opening output file - kick.its\n"
     "0 of 1 file(s) converted\n",
     [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "kick.wav")); }},
    {"RemoveSourceOnlyAfterSuccess",
     [](const fs::path& d) {
         // --remove-source deletes only good.its, whose conversion succeeded. bad.its stays.
         WriteFile(d / "good.its", ItsFile(kSamples));
         WriteFile(d / "bad.its", kGarbage);
     },
     {"--remove-source", "good.its", "bad.its"},
     1,
     "Converted good.its -> good.wav\n"
     "Invalid sample format - bad.its\n"
     "1 of 2 file(s) converted\n",
     [](const fs::path& d) {
         ExpectFiles(d, {"good.wav", "bad.its"});
         ExpectWave(d / "good.wav", Widened(kSamples, true), 8363);
     }},
    {"FailureAmongGoodFiles",
     [](const fs::path& d) {
         WriteFile(d / "a.its", ItsFile(kSamples));
         WriteFile(d / "bad.its", kGarbage);
         // A file holding only the four-byte "IMPS" tag is too short to read and counts as an
         // invalid format.
         WriteFile(d / "short.its", Bytes{'I', 'M', 'P', 'S'});
         WriteFile(d / "b.st3", St3File(kSamples));
     },
     {"a.its", "bad.its", "missing.its", "short.its", "b.st3"},
     1,
     "Converted a.its -> a.wav\n"
     "Invalid sample format - bad.its\n"
     "Error opening input file - missing.its\n"
     "Invalid sample format - short.its\n"
     "Converted b.st3 -> b.wav\n"
     "2 of 5 file(s) converted\n",
     [](const fs::path& d) {
         // missing.its never existed, so its error does not show up as a file. No output is
         // written for any of the three failures.
         ExpectFiles(d, {"a.its", "a.wav", "bad.its", "short.its", "b.st3", "b.wav"});
     }},
    {"QuietPrintsOnlyFailures",
     [](const fs::path& d) {
         // -q prints only failures, so neither the success, the skip of old.its nor the summary
         // line appears.
         WriteFile(d / "a.its", ItsFile(kSamples));
         WriteFile(d / "bad.its", kGarbage);
         WriteFile(d / "old.its", ItsFile(kSamples));
         WriteFile(d / "old.wav", kGarbage);
     },
     {"-q", "a.its", "bad.its", "old.its"},
     1,
     "Invalid sample format - bad.its\n",
     [](const fs::path& d) { ExpectWave(d / "a.wav", Widened(kSamples, true), 8363); }},
    {"KeepLoopsWritesLoopAndName",
     [](const fs::path& d) { WriteFile(d / "kick.its", LoopedItsFile()); },
     {"--keep-loops", "kick.its"},
     0,
     "Converted kick.its -> kick.wav\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) {
         // 100 8-bit frames give 200 data bytes. A larger file means chunks beyond the data, so
         // the bytes are searched directly.
         const Bytes wave = ReadFile(d / "kick.wav");
         EXPECT_GT(wave.size(), 44u + 200u);
         EXPECT_TRUE(Contains(wave, "smpl"));
         EXPECT_TRUE(Contains(wave, "Kick"));
     }},
    {"WithoutKeepLoopsOnlyHeaderAndData",
     [](const fs::path& d) { WriteFile(d / "kick.its", LoopedItsFile()); },
     {"kick.its"},
     0,
     "Converted kick.its -> kick.wav\n"
     "1 of 1 file(s) converted\n",
     [](const fs::path& d) { ExpectWave(d / "kick.wav", Widened(Bytes(100, 1), true), 8363); }},
    {"InfoDescribesAndConvertsNothing",
     [](const fs::path& d) {
         // --info reports output bytes: 8-bit data doubles (100 to 200, 50 to 100), while 16-bit
         // stays at 64. The garbage file still prints a failure and sets exit status 1. No file is
         // written, as the check shows.
         WriteFile(d / "kick.its", LoopedItsFile());
         WriteFile(d / "loud.its", ItsFile(Bytes(64, 1), true, false, 44100));
         WriteFile(d / "snare.st3", St3File(Bytes(50, 1), 22050));
         WriteFile(d / "bad.its", kGarbage);
     },
     {"--info", "kick.its", "loud.its", "snare.st3", "bad.its"},
     1,
     "kick.its: Impulse Tracker sample, 8-bit signed PCM, mono, 8363 Hz, 100 data bytes, "
     "200 output bytes, loop 10-90, name \"Kick\"\n"
     "loud.its: Impulse Tracker sample, 16-bit unsigned PCM, mono, 44100 Hz, 64 data bytes, "
     "64 output bytes\n"
     "snare.st3: Scream Tracker 3 sample, 8-bit unsigned PCM, mono, 22050 Hz, 50 data bytes, "
     "100 output bytes\n"
     "Invalid sample format - bad.its\n",
     [](const fs::path& d) {
         ExpectFiles(d, {"kick.its", "loud.its", "snare.st3", "bad.its"});
     }},
};

class EndToEnd : public testing::TestWithParam<Case> {};

// Each case runs in its own temporary folder, so one case's files never affect another.
TEST_P(EndToEnd, Run) {
    const Case& c = GetParam();
    TempDir dir;
    c.setup(dir.path());
    const RunResult run = RunConvert(dir.path(), c.args);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    c.check(dir.path());
}

// The case name becomes the test name, so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Cli, EndToEnd, testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name; });

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string named; // what the message must name
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class UsageError : public testing::TestWithParam<UsageCase> {};

// A usage error converts nothing, says what was wrong on standard error and
// exits with 2, standard output left empty.
TEST_P(UsageError, ExitsWithTwoAndNamesTheOption) {
    // kick.its exists, so the missing kick.wav at 815 shows that nothing was converted. It rules
    // out a missing input as the reason.
    const UsageCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.path() / "kick.its", ItsFile(kSamples));
    const RunResult run = RunConvert(dir.path(), c.args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("orvik-convert --help"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "kick.wav"));
}

// Short options are named by their long form in the message. -i fails without a terminal because
// RunConvert gives standard input from the null device.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageError,
    testing::Values(UsageCase{"UnknownOption", {"--bogus", "kick.its"}, "--bogus"},
                    UsageCase{"UnknownOptionAlone", {"--bogus"}, "--bogus"},
                    UsageCase{"ZeroJobs", {"-j", "0", "kick.its"}, "--jobs"},
                    UsageCase{"JobsNotANumber", {"--jobs=many", "kick.its"}, "--jobs"},
                    UsageCase{"OutputDirWithoutValue", {"kick.its", "-o"}, "--output-dir"},
                    UsageCase{"ForceWithInteractive", {"-f", "-i", "kick.its"}, "--interactive"},
                    UsageCase{"InfoWithRemoveSource",
                              {"--info", "--remove-source", "kick.its"},
                              "--remove-source"},
                    UsageCase{"InteractiveWithoutTerminal", {"-i", "kick.its"}, "--interactive"},
                    UsageCase{"NoPath", {}, "PATH"}),
    [](const auto& info) { return info.param.name; });

#ifndef _WIN32
// A folder that cannot be read under -r is a failure with exit status 1,
// never left out in silence. Run as nobody, since root reads every folder.
TEST(Cli, AnUnreadableFolderIsAFailure) {
    TempDir dir;
    // The temporary folder is opened to everyone, so the run as nobody can reach lib.
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::replace);
    WriteFile(dir.path() / "lib/locked/hidden.its", ItsFile(kSamples));
    WriteFile(dir.path() / "lib/top.its", ItsFile(kSamples));
    // lib/locked gets no permissions at all. Even when the test is not root and runs as itself,
    // the owner cannot read it.
    fs::permissions(dir.path() / "lib/locked", fs::perms::none, fs::perm_options::replace);
    const RunResult run = RunConvert(dir.path(), {"--info", "-r", "lib"}, RunAs::Nobody);
    EXPECT_EQ(run.exitStatus, 1);
    // The folder error is printed where "locked" falls in name order, before top.its. Reading
    // continues, but the exit status is 1.
    EXPECT_EQ(run.out, "Error reading folder - lib/locked\n"
                       "lib/top.its: Impulse Tracker sample, 8-bit signed PCM, mono, 8363 Hz, "
                       "5 data bytes, 10 output bytes\n");
    EXPECT_EQ(run.err, "");
}
#endif

// Both --help and --version succeed with status 0 and write nothing to standard error.
TEST(Cli, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    const RunResult version = RunConvert(dir.path(), {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "orvik-convert 1.0\n");
    EXPECT_EQ(version.err, "");

    const RunResult help = RunConvert(dir.path(), {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find("Usage: orvik-convert"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--recursive"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");
}

} // namespace
} // namespace clitest
