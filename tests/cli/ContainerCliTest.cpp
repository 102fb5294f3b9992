// Modules and instruments on the command line: one line per container, the
// folder of WAVE files, failures by sample number, --remove-source only when
// every sample was written, -r picking the container extensions, and --info.

#include "CliTestSupport.h"
#include "ContainerFiles.h"
#include "SfzReader.h"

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
TEST(CliContainer, TwoContainersWithOneFolderNeverShareAFile) {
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

// Two instruments, one without samples (no SFZ file for it); sample names
// that SFZ would take for syntax.
Bytes Band() {
    tf::InstrumentSpec lead;
    lead.name = "Lead";
    lead.Map(0, 59, 2).Map(60, 119, 1);
    tf::InstrumentSpec silent;
    silent.name = "Silent";
    return tf::ItModuleWithInstruments(
        {lead, silent}, {{tf::ItSample(0x01, 0x01, 8363, 2, "Saw=1"), {0x01, 0x02}},
                         {tf::ItSample(0x01, 0x01, 8363, 2, "$Sub #define"), {0x03, 0x04}}});
}

TEST(CliContainer, SfzFilesNameTheWaveFilesOfEitherRun) {
    TempDir dir;
    WriteFile(dir.path() / "band.it", Band());
    const RunResult plain = RunConvert(dir.path(), {"band.it"});
    EXPECT_EQ(plain.out, "Converted band.it -> band (2 samples)\n1 of 1 file(s) converted\n");
    const std::vector<std::string> waves{"01 - Saw_1.wav", "02 - _Sub _define.wav"};
    EXPECT_EQ(ListFiles(dir.path() / "band"), waves);

    // With --sfz the same WAVE files are found, and only the SFZ file is new.
    const RunResult sfz = RunConvert(dir.path(), {"--sfz", "band.it"});
    EXPECT_EQ(sfz.exitStatus, 0) << sfz.err;
    EXPECT_EQ(sfz.out, "Converted band.it -> band (0 samples, 1 instruments)\n"
                       "Skipped band.it: band/01 - Saw_1.wav exists\n"
                       "Skipped band.it: band/02 - _Sub _define.wav exists\n"
                       "1 of 1 file(s) converted\n");
    EXPECT_EQ(ListFiles(dir.path() / "band"),
              (std::vector<std::string>{"01 - Lead.sfz", waves[0], waves[1]}));
    const Bytes text = ReadFile(dir.path() / "band" / "01 - Lead.sfz");
    const sfz::File file = sfz::Parse(std::string(text.begin(), text.end()));
    ASSERT_EQ(file.regions.size(), 2u);
    EXPECT_EQ(file.regions[0].Get("sample"), waves[1]);
    EXPECT_EQ(file.regions[1].Get("sample"), waves[0]);

    // A third time the SFZ file exists too; -f replaces everything.
    const RunResult again = RunConvert(dir.path(), {"--sfz", "band.it"});
    EXPECT_NE(again.out.find("Skipped band.it: band/01 - Lead.sfz exists\n"), std::string::npos)
        << again.out;
    const RunResult forced = RunConvert(dir.path(), {"--sfz", "-f", "band.it"});
    EXPECT_EQ(forced.out,
              "Converted band.it -> band (2 samples, 1 instruments)\n1 of 1 file(s) converted\n");
}

TEST(CliContainer, InfoListsTheInstrumentsKeyRanges) {
    TempDir dir;
    WriteFile(dir.path() / "band.it", Band());
    const RunResult run = RunConvert(dir.path(), {"--info", "band.it"});
    EXPECT_EQ(run.out, "band.it: IT module, 2 sample slots\n"
                       "  1: PCM, 8-bit signed, mono, 8363 Hz, 2 frames, name \"Saw=1\"\n"
                       "  2: PCM, 8-bit signed, mono, 8363 Hz, 2 frames, name \"$Sub #define\"\n"
                       "  instrument 1: keys 0-59 sample 2, 60-119 sample 1, name \"Lead\"\n"
                       "  instrument 2: plays no sample, name \"Silent\"\n");
}

} // namespace
