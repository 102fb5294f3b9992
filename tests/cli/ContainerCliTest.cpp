// Modules and instruments on the command line: one line per container, the
// folder of WAVE files, failures by sample number, --remove-source only when
// every sample was written, -r picking the container extensions, and --info;
// XM, MOD and XI files alike.

#include "CliTestSupport.h"
#include "ContainerFiles.h"
#include "SfzReader.h"

#include <gtest/gtest.h>

using namespace clitest;
namespace tf = testfiles;

namespace {

// Two named samples and an empty slot.
Bytes Song() {
    // Slot 2 is left empty, so the file names keep the slot numbers 01 and 03 instead of counting
    // the samples. The '/' in "Bass/Sub" is the name that later has to become '_' in a file name.
    return tf::ItModule({{tf::ItSample(0x01, 0x01, 22050, 2, "Kick"), {0x01, 0x02}},
                         {},
                         {tf::ItSample(0x03, 0x01, 44100, 1, "Bass/Sub"), {0x00, 0x40}}});
}

// The first sample's data lies past the end of the file.
Bytes Damaged() {
    Bytes file = Song();
    // Reads the 32-bit value at 0xC0, adds 0x48 and writes there a value 10 bytes past the file's
    // end. The tests below expect exactly sample 1 to be reported as outside the file, while
    // sample 3 still converts.
    tf::Put32(file, tf::Get32(file, 0xC0) + 0x48, static_cast<std::uint32_t>(file.size() + 10));
    return file;
}

// A module becomes a folder named after its stem. Each sample becomes "NN - name.wav", with NN the
// slot number and '/' replaced by '_'. The source module stays unless --remove-source is given.
TEST(CliContainer, RipsAModuleIntoItsFolder) {
    TempDir dir;
    WriteFile(dir.path() / "song.it", Song());
    const RunResult run = RunConvert(dir.path(), {"song.it"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    // The count in the first line is 2 because the empty slot is not counted. The module counts as
    // one file in the summary line.
    EXPECT_EQ(run.out, "Converted song.it -> song (2 samples)\n1 of 1 file(s) converted\n");
    EXPECT_EQ(ListFiles(dir.path() / "song"),
              (std::vector<std::string>{"01 - Kick.wav", "03 - Bass_Sub.wav"}));
    const auto kick = ReadWave(dir.path() / "song" / "01 - Kick.wav");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->sampleRate, 22050u);
    EXPECT_TRUE(fs::exists(dir.path() / "song.it"));

    // Again: the files exist and are kept without -f, replaced with it.
    const RunResult again = RunConvert(dir.path(), {"song.it"});
    // Each existing WAVE file gets its own Skipped line. A container with nothing written counts
    // as not converted, giving "0 of 1".
    EXPECT_EQ(again.out, "Skipped song.it: song/01 - Kick.wav exists\n"
                         "Skipped song.it: song/03 - Bass_Sub.wav exists\n"
                         "0 of 1 file(s) converted\n");
    // -f replaces both WAVE files, and --remove-source is honoured because every sample with data
    // was written.
    const RunResult forced = RunConvert(dir.path(), {"-f", "--remove-source", "song.it"});
    EXPECT_EQ(forced.exitStatus, 0) << forced.err;
    EXPECT_EQ(forced.out, "Converted song.it -> song (2 samples)\n1 of 1 file(s) converted\n");
    EXPECT_FALSE(fs::exists(dir.path() / "song.it")) << "every sample written: the module goes";
}

TEST(CliContainer, FailuresNameTheSampleAndKeepTheModule) {
    TempDir dir;
    WriteFile(dir.path() / "bad.it", Damaged());
    const RunResult run = RunConvert(dir.path(), {"--remove-source", "bad.it"});
    // One failed sample makes the whole container a failure: exit status 1 and "0 of 1" in the
    // summary, even though one sample was written.
    EXPECT_EQ(run.exitStatus, 1);
    // The Converted line reports the one sample written. The failure line then names the sample by
    // its slot number, not by its name.
    EXPECT_EQ(run.out, "Converted bad.it -> bad (1 samples)\n"
                       "Sample lies outside the file - bad.it (sample 1)\n"
                       "0 of 1 file(s) converted\n");
    // Only slot 3 is written, so there is no partial file for the damaged sample 1.
    EXPECT_EQ(ListFiles(dir.path() / "bad"), (std::vector<std::string>{"03 - Bass_Sub.wav"}));
    EXPECT_TRUE(fs::exists(dir.path() / "bad.it")) << "a sample is missing: the module stays";
}

TEST(CliContainer, RecursivePicksContainersByExtensionAndOutputKeepsTheTree) {
    TempDir dir;
    WriteFile(dir.path() / "lib/a/song.IT", Song());
    // An S3M module with one sample named "Hat". With -r, the extensions .IT (upper case), .s3m
    // and .iti are all picked up.
    WriteFile(dir.path() / "lib/tune.s3m",
              tf::S3mModule({{tf::S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    WriteFile(dir.path() / "lib/piano.iti",
              tf::ItInstrument({{tf::ItSample(0x01, 0x01, 8363, 1, "C"), {0x05}}}));
    // The content is a valid IT module, but the .txt extension keeps it out of the recursive walk,
    // as the expected listing shows.
    WriteFile(dir.path() / "lib/notes.txt", Song()); // found by no walk
    // -q silences success lines and the summary, so standard output must be empty. With -o, the
    // folder structure below lib is kept: lib/a/song.IT lands in out/a/song.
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
    // Both sources name the folder song/, and both have a sample "Kick" in slot 1. The second
    // module therefore stops before writing any of its samples.
    const RunResult run = RunConvert(dir.path(), {"song.it", "song.s3m"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "Converted song.it -> song (2 samples)\n"
                       "Same target as song.it - song.s3m\n"
                       "1 of 2 file(s) converted\n");
    // The expected 22050 Hz is the IT sample's rate. An S3M sample written over it would carry
    // 8363 Hz instead.
    const auto kick = ReadWave(dir.path() / "song" / "01 - Kick.wav");
    ASSERT_TRUE(kick);
    EXPECT_EQ(kick->sampleRate, 22050u) << "the first module's sample was replaced";

    // Samples of other names share the folder: each module writes its own.
    TempDir other;
    WriteFile(other.path() / "song.it", Song());
    WriteFile(other.path() / "song.s3m",
              tf::S3mModule({{tf::S3mSample(1, 0, 8363, 2, "Hat"), {0x80, 0x90}}}, 2));
    // Here the S3M sample is "Hat", so none of the file names clash and both containers succeed,
    // writing into the one shared folder.
    const RunResult shared = RunConvert(other.path(), {"song.it", "song.s3m"});
    EXPECT_EQ(shared.exitStatus, 0);
    EXPECT_EQ(shared.out, "Converted song.it -> song (2 samples)\n"
                          "Converted song.s3m -> song (1 samples)\n"
                          "2 of 2 file(s) converted\n");
    // The folder holds the union of both modules' files: the IT module's slots 01 and 03, plus the
    // S3M module's slot 01 under another name.
    EXPECT_EQ(ListFiles(other.path() / "song"),
              (std::vector<std::string>{"01 - Hat.wav", "01 - Kick.wav", "03 - Bass_Sub.wav"}));
}

TEST(CliContainer, InfoListsTheSamples) {
    TempDir dir;
    Bytes file = Damaged();
    WriteFile(dir.path() / "bad.it", file);
    const RunResult run = RunConvert(dir.path(), {"--info", "bad.it"});
    // --info reads the damaged sample's name but reports its error in place of the format. The one
    // empty slot is summed up on a line of its own rather than listed.
    EXPECT_EQ(run.out, "bad.it: IT module, 3 sample slots\n"
                       "  1: Sample lies outside the file, name \"Kick\"\n"
                       "  3: PCM, 16-bit signed, mono, 44100 Hz, 1 frames, name \"Bass/Sub\"\n"
                       "  1 empty slots\n");
}

// An XM module: a 16-bit looped sample, an empty one, an 8-bit stereo one.
Bytes Xm() {
    // The expected --info output traces this sample. The 16726 Hz is twice 8363, one octave up for
    // the 12 given here. The two 16-bit values give 2 frames.
    tf::XmSample bass{tf::XmDelta16({100, -100}), 0x11, "Bass", 0, 12};
    // With 16-bit frames, a loop length of 4 bytes is reported as "loop 0-2" in frames.
    bass.loopLength = 4;
    // Two delta-coded blocks of two bytes each are appended. --info reports this as 2 channels of
    // 2 frames, so each block holds one channel.
    Bytes stereo = tf::XmDelta8({1, 2});
    tf::Append(stereo, tf::XmDelta8({3, 4}));
    // Two instruments are built. The first holds Bass and the empty sample "Gap", the second holds
    // Pad. The slots are numbered across instruments, giving Bass 1, Gap 2 and Pad 3.
    return tf::XmModule({{{bass, {{}, 0, "Gap"}}}, {{{stereo, 0x20, "Pad"}}}});
}

TEST(CliContainer, RecursivePicksXmModXiAndAmigaNames) {
    TempDir dir;
    // The third value, 0x0F, is read as MOD's signed finetune nibble, so -1. That is checked
    // through the rate at 294.
    const Bytes mod = tf::ModModule({{{0x01, 0x02}, "Hit", 0x0F}}, "M.K.", 1024);
    WriteFile(dir.path() / "lib/tune.XM", Xm());
    WriteFile(dir.path() / "lib/beat.mod", mod);
    // An Amiga-style name with the type as prefix. The expected output folder is "amiga", taken
    // from the part after "MOD.".
    WriteFile(dir.path() / "lib/MOD.amiga", mod);
    WriteFile(dir.path() / "lib/lead.xi", tf::XiInstrument({{tf::XmDelta8({5}), 0, "Lead"}}));
    // 2048 bytes of 'A' carry the .mod extension but hold no module. This file alone makes the
    // exit status 1.
    WriteFile(dir.path() / "lib/fake.mod", Bytes(2048, 0x41)); // no module at all
    const RunResult run = RunConvert(dir.path(), {"-r", "-o", "out", "lib"});
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    // Files are processed in byte order of their names, so "MOD.amiga" comes before "beat.mod"
    // (upper case sorts first). A failure does not stop the walk.
    EXPECT_EQ(run.out, "Converted lib/MOD.amiga -> out/amiga (1 samples)\n"
                       "Converted lib/beat.mod -> out/beat (1 samples)\n"
                       "Invalid sample format - lib/fake.mod\n"
                       "Converted lib/lead.xi -> out/lead (1 samples)\n"
                       "Converted lib/tune.XM -> out/tune (2 samples)\n"
                       "4 of 5 file(s) converted\n");
    EXPECT_EQ(
        ListFiles(dir.path() / "out"),
        (std::vector<std::string>{"amiga/01 - Hit.wav", "beat/01 - Hit.wav", "lead/01 - Lead.wav",
                                  "tune/01 - Bass.wav", "tune/03 - Pad.wav"}));
    const auto hit = ReadWave(dir.path() / "out" / "beat" / "01 - Hit.wav");
    ASSERT_TRUE(hit);
    // Finetune -1 lowers the default 8363 Hz to 8303 Hz.
    EXPECT_EQ(hit->sampleRate, 8303u); // finetune -1
}

TEST(CliContainer, InfoListsXmAndModSamples) {
    TempDir dir;
    WriteFile(dir.path() / "tune.xm", Xm());
    // The expected "loop 2-6" is the values 1 and 2 doubled: the loop starts at byte 2 and runs
    // for 4 bytes. 0x07 as finetune +7 gives the 8797 Hz expected below.
    tf::ModSample looped{Bytes(8, 1), "Loop", 0x07, 1, 2};
    WriteFile(dir.path() / "beat.mod", tf::ModModule({{}, looped}, "8CHN", 2048));
    const RunResult run = RunConvert(dir.path(), {"--info", "tune.xm", "beat.mod"});
    // The XM lists both instruments with the default name "Instrument". The MOD has 31 fixed
    // slots, and only slot 2 holds data, so 30 are counted empty.
    EXPECT_EQ(run.out,
              "tune.xm: XM module, 3 sample slots\n"
              "  1: delta PCM, 16-bit signed, mono, 16726 Hz, 2 frames, loop 0-2, name \"Bass\"\n"
              "  3: delta PCM, 8-bit signed, 2 channels, 8363 Hz, 2 frames, name \"Pad\"\n"
              "  instrument 1: keys 12-107 sample 1, name \"Instrument\"\n"
              "  instrument 2: keys 12-107 sample 3, name \"Instrument\"\n"
              "  1 empty slots\n"
              "beat.mod: MOD module, 31 sample slots\n"
              "  2: PCM, 8-bit signed, mono, 8797 Hz, 8 frames, loop 2-6, name \"Loop\"\n"
              "  30 empty slots\n");
}

// --remove-source deletes an XM or MOD module only when every sample with
// data was written: a MOD whose second sample lies past the end stays.
TEST(CliContainer, RemoveSourceTakesOnlyCompleteXmAndMod) {
    TempDir dir;
    WriteFile(dir.path() / "tune.xm", Xm());
    tf::ModSample lost{{}, "Lost"};
    // A length with no data behind it makes sample 2 fall past the end of the MOD, while sample 1
    // converts.
    lost.words = 0x7FFF;
    WriteFile(dir.path() / "cut.mod", tf::ModModule({{{0x01, 0x02}, "Hit"}, lost}, "M.K.", 1024));
    const RunResult run = RunConvert(dir.path(), {"--remove-source", "tune.xm", "cut.mod"});
    EXPECT_EQ(run.exitStatus, 1);
    // tune.xm succeeds and is removed. cut.mod writes one sample and then fails, so it counts as
    // not converted and stays.
    EXPECT_EQ(run.out, "Converted tune.xm -> tune (2 samples)\n"
                       "Converted cut.mod -> cut (1 samples)\n"
                       "Sample lies outside the file - cut.mod (sample 2)\n"
                       "1 of 2 file(s) converted\n");
    EXPECT_FALSE(fs::exists(dir.path() / "tune.xm"));
    EXPECT_TRUE(fs::exists(dir.path() / "cut.mod"));
    EXPECT_EQ(ListFiles(dir.path() / "cut"), (std::vector<std::string>{"01 - Hit.wav"}));
}

// Two instruments, one without samples (no SFZ file for it); sample names
// that SFZ would take for syntax.
Bytes Band() {
    tf::InstrumentSpec lead;
    lead.name = "Lead";
    // Keys 0-59 play sample 2 and keys 60-119 play sample 1, matching the --info line checked at
    // 407. The instrument "Silent" maps no keys.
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
    // '=', '$' and '#' each become '_' in file names, so names that are SFZ syntax cannot reach
    // the SFZ file raw.
    const std::vector<std::string> waves{"01 - Saw_1.wav", "02 - _Sub _define.wav"};
    EXPECT_EQ(ListFiles(dir.path() / "band"), waves);

    // With --sfz the same WAVE files are found, and only the SFZ file is new.
    const RunResult sfz = RunConvert(dir.path(), {"--sfz", "band.it"});
    EXPECT_EQ(sfz.exitStatus, 0) << sfz.err;
    // The WAVE files are skipped, but writing the SFZ file is enough for exit status 0 and "1 of
    // 1". The Converted line counts 0 samples and 1 instrument. "Silent" gets no SFZ file.
    EXPECT_EQ(sfz.out, "Converted band.it -> band (0 samples, 1 instruments)\n"
                       "Skipped band.it: band/01 - Saw_1.wav exists\n"
                       "Skipped band.it: band/02 - _Sub _define.wav exists\n"
                       "1 of 1 file(s) converted\n");
    EXPECT_EQ(ListFiles(dir.path() / "band"),
              (std::vector<std::string>{"01 - Lead.sfz", waves[0], waves[1]}));
    // The SFZ file is parsed rather than compared as text. Its regions follow the key map's order,
    // so region 0 (keys 0-59) names sample 2's file.
    const Bytes text = ReadFile(dir.path() / "band" / "01 - Lead.sfz");
    const sfz::File file = sfz::Parse(std::string(text.begin(), text.end()));
    ASSERT_EQ(file.regions.size(), 2u);
    EXPECT_EQ(file.regions[0].Get("sample"), waves[1]);
    EXPECT_EQ(file.regions[1].Get("sample"), waves[0]);

    // A third time the SFZ file exists too; -f replaces everything.
    const RunResult again = RunConvert(dir.path(), {"--sfz", "band.it"});
    // Only the presence of this line is checked, since the WAVE files are skipped as well.
    EXPECT_NE(again.out.find("Skipped band.it: band/01 - Lead.sfz exists\n"), std::string::npos)
        << again.out;
    const RunResult forced = RunConvert(dir.path(), {"--sfz", "-f", "band.it"});
    // With -f, both samples and the SFZ file are written again.
    EXPECT_EQ(forced.out,
              "Converted band.it -> band (2 samples, 1 instruments)\n1 of 1 file(s) converted\n");
}

// An XM module's instruments that play and an XI file's one get SFZ files
// that name their WAVE files; MOD modules have none.
TEST(CliContainer, SfzFilesOfXmModulesAndXiFiles) {
    TempDir dir;
    WriteFile(dir.path() / "tune.xm", Xm());
    WriteFile(dir.path() / "lead.xi", tf::XiInstrument({{tf::XmDelta8({5}), 0, "Lead"}}));
    WriteFile(dir.path() / "beat.mod", tf::ModModule({{{0x01, 0x02}, "Hit"}}, "M.K.", 1024));
    const RunResult run = RunConvert(dir.path(), {"--sfz", "tune.xm", "lead.xi", "beat.mod"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, "Converted tune.xm -> tune (2 samples, 2 instruments)\n"
                       "Converted lead.xi -> lead (1 samples, 1 instruments)\n"
                       "Converted beat.mod -> beat (1 samples, 0 instruments)\n"
                       "3 of 3 file(s) converted\n");
    // Each XM instrument gets an SFZ file numbered by instrument, 01 and 02. They sit beside the
    // WAVE files, which are numbered by sample slot.
    EXPECT_EQ(ListFiles(dir.path() / "tune"),
              (std::vector<std::string>{"01 - Bass.wav", "01 - Instrument.sfz",
                                        "02 - Instrument.sfz", "03 - Pad.wav"}));
    const Bytes text = ReadFile(dir.path() / "tune" / "02 - Instrument.sfz");
    const sfz::File file = sfz::Parse(std::string(text.begin(), text.end()));
    ASSERT_EQ(file.regions.size(), 1u);
    EXPECT_EQ(file.regions[0].Get("sample"), "03 - Pad.wav");
    // The XI file's SFZ is named "Built", not after its sample "Lead". Its number is the
    // instrument's number 01.
    EXPECT_EQ(ListFiles(dir.path() / "lead"),
              (std::vector<std::string>{"01 - Built.sfz", "01 - Lead.wav"}));
}

TEST(CliContainer, InfoListsTheInstrumentsKeyRanges) {
    TempDir dir;
    WriteFile(dir.path() / "band.it", Band());
    const RunResult run = RunConvert(dir.path(), {"--info", "band.it"});
    // The key map is printed as ranges with the sample each plays. An instrument without a mapping
    // is reported as playing no sample.
    EXPECT_EQ(run.out, "band.it: IT module, 2 sample slots\n"
                       "  1: PCM, 8-bit signed, mono, 8363 Hz, 2 frames, name \"Saw=1\"\n"
                       "  2: PCM, 8-bit signed, mono, 8363 Hz, 2 frames, name \"$Sub #define\"\n"
                       "  instrument 1: keys 0-59 sample 2, 60-119 sample 1, name \"Lead\"\n"
                       "  instrument 2: plays no sample, name \"Silent\"\n");
}

} // namespace
