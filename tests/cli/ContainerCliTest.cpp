// Modules and instruments on the command line: one line per container, the
// folder of WAVE files, failures by sample number, --remove-source only when
// every sample was written, -r picking the container extensions, and --info.

#include "CliTestSupport.h"
#include "ContainerFiles.h"

#include <gtest/gtest.h>

using namespace clitest;
namespace tf = testfiles;

namespace {

// Two named samples and an empty slot.
Bytes Song() {
    return tf::ItModule({{tf::ItSample(0x01, 0x01, 22050, 2, "Kick"), {0x01, 0x02}},
                         {},
                         {tf::ItSample(0x03, 0x01, 44100, 1, "Bass/Sub"), {0x00, 0x40}}});
}

// The first sample's data lies past the end of the file.
Bytes Damaged() {
    Bytes file = Song();
    tf::Put32(file, tf::Get32(file, 0xC0) + 0x48, static_cast<std::uint32_t>(file.size() + 10));
    return file;
}

TEST(CliContainer, RipsAModuleIntoItsFolder) {
    TempDir dir;
    WriteFile(dir.path() / "song.it", Song());
    const RunResult run = RunConvert(dir.path(), {"song.it"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "Converted song.it -> song (2 samples)\n1 of 1 file(s) converted\n");
    EXPECT_EQ(ListFiles(dir.path() / "song"),
              (std::vector<std::string>{"01 - Kick.wav", "03 - Bass_Sub.wav"}));
    const auto kick = ReadWave(dir.path() / "song" / "01 - Kick.wav");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->sampleRate, 22050u);
    EXPECT_TRUE(fs::exists(dir.path() / "song.it"));

    // Again: the files exist and are kept without -f, replaced with it.
    const RunResult again = RunConvert(dir.path(), {"song.it"});
    EXPECT_EQ(again.out, "Skipped song.it: song/01 - Kick.wav exists\n"
                         "Skipped song.it: song/03 - Bass_Sub.wav exists\n"
                         "0 of 1 file(s) converted\n");
    const RunResult forced = RunConvert(dir.path(), {"-f", "--remove-source", "song.it"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(forced.out, "Converted song.it -> song (2 samples)\n1 of 1 file(s) converted\n");
    EXPECT_FALSE(fs::exists(dir.path() / "song.it")) << "every sample written: the module goes";
}

TEST(CliContainer, FailuresNameTheSampleAndKeepTheModule) {
    TempDir dir;
    WriteFile(dir.path() / "bad.it", Damaged());
    const RunResult run = RunConvert(dir.path(), {"--remove-source", "bad.it"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Converted bad.it -> bad (1 samples)\n"
                       "Sample lies outside the file - bad.it (sample 1)\n"
                       "0 of 1 file(s) converted\n");
    EXPECT_EQ(ListFiles(dir.path() / "bad"), (std::vector<std::string>{"03 - Bass_Sub.wav"}));
    EXPECT_TRUE(fs::exists(dir.path() / "bad.it")) << "a sample is missing: the module stays";
}

TEST(CliContainer, RecursivePicksContainersByExtensionAndOutputKeepsTheTree) {
    TempDir dir;
    WriteFile(dir.path() / "lib/a/song.IT", Song());
    WriteFile(dir.path() / "lib/tune.s3m",
              tf::S3mModule({{tf::S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    WriteFile(dir.path() / "lib/piano.iti",
              tf::ItInstrument({{tf::ItSample(0x01, 0x01, 8363, 1, "C"), {0x05}}}));
    WriteFile(dir.path() / "lib/notes.txt", Song()); // found by no walk
    const RunResult run = RunConvert(dir.path(), {"-q", "-r", "-o", "out", "lib"});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFiles(dir.path() / "out"),
              (std::vector<std::string>{"a/song/01 - Kick.wav", "a/song/03 - Bass_Sub.wav",
                                        "piano/01 - C.wav", "tune/01 - Hat.wav"}));
}

// song.it and song.s3m both name the folder song/: the second container's
// files would land on the first's, so it fails without writing.
TEST(CliContainer, TwoContainersWithOneFolderShareItButNeverAFile) {
    TempDir dir;
    WriteFile(dir.path() / "song.it", Song());
    WriteFile(dir.path() / "song.s3m",
              tf::S3mModule({{tf::S3mSample(1, 0, 8363, 2, "Kick"), {0x80, 0x90}}}, 2));
    const RunResult run = RunConvert(dir.path(), {"song.it", "song.s3m"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Converted song.it -> song (2 samples)\n"
                       "Same target as song.it - song.s3m\n"
                       "1 of 2 file(s) converted\n");
    const auto kick = ReadWave(dir.path() / "song" / "01 - Kick.wav");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->sampleRate, 22050u) << "the first module's sample was replaced";

    // Samples of other names share the folder: each module writes its own.
    TempDir other;
    WriteFile(other.path() / "song.it", Song());
    WriteFile(other.path() / "song.s3m",
              tf::S3mModule({{tf::S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    const RunResult shared = RunConvert(other.path(), {"song.it", "song.s3m"});
    EXPECT_EQ(shared.exitStatus, 0);
    EXPECT_EQ(shared.out, "Converted song.it -> song (2 samples)\n"
                          "Converted song.s3m -> song (1 samples)\n"
                          "2 of 2 file(s) converted\n");
    EXPECT_EQ(ListFiles(other.path() / "song"),
              (std::vector<std::string>{"01 - Hat.wav", "01 - Kick.wav", "03 - Bass_Sub.wav"}));
}

TEST(CliContainer, InfoListsTheSamples) {
    TempDir dir;
    Bytes file = Damaged();
    WriteFile(dir.path() / "bad.it", file);
    const RunResult run = RunConvert(dir.path(), {"--info", "bad.it"});
    EXPECT_EQ(run.out, "bad.it: IT module, 3 sample slots\n"
                       "  1: Sample lies outside the file, name \"Kick\"\n"
                       "  3: PCM, 16-bit signed, mono, 44100 Hz, 1 frames, name \"Bass/Sub\"\n"
                       "  1 empty slots\n");
}

} // namespace
