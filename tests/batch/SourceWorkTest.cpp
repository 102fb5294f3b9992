// Runs over real files with the work every front end uses: each source is
// opened once, at its turn, and a small sample is read whole with its header.
// What is guessed before the run (a sample's name says sample; a folder the
// run made holds nothing) must never cost a file: the guesses are checked
// against what the turn finds.

#include "BatchTestSupport.h"
#include "ContainerFiles.h"
#include "ContainerWork.h"
#include "ConvertSample.h"
#include "SampleStream.h"

#include <gtest/gtest.h>

namespace {

using namespace batchtest;
namespace tf = testfiles;
using batch::ExistingTargets;

// Two named samples: "01 - Kick.wav" and "02 - Snare.wav" in its folder.
Bytes Song() {
    return tf::ItModule({{tf::ItSample(0x01, 0x01, 22050, 2, "Kick"), {0x01, 0x02}},
                         {tf::ItSample(0x01, 0x01, 22050, 2, "Snare"), {0x03, 0x04}}});
}

batch::BatchResult RunWithSources(std::vector<batch::Entry>& entries, batch::BatchOptions options,
                                  batch::BatchQuestions* questions = nullptr) {
    return batch::RunBatch(entries, questions, options, {}, batch::MakeWorkForSource);
}

// Runs `act` when the converter has opened a source, for the life of this.
class OnSourceOpened {
public:
    explicit OnSourceOpened(std::function<void()> act) {
        SetConvertStepHook([act = std::move(act)](ConvertStep step) {
            if (step == ConvertStep::SourceOpened)
                act();
        });
    }
    OnSourceOpened(const OnSourceOpened&) = delete;
    OnSourceOpened& operator=(const OnSourceOpened&) = delete;
    ~OnSourceOpened() { SetConvertStepHook({}); }
};

// A module under a sample's name is taken for a sample before the run; at its
// turn it is ripped all the same, and its files meet the other entries'
// targets as if they had been foreseen, in either order.
TEST(SourceWork, AModuleNamedAsASampleIsRippedAndItsFilesClaimedAtItsTurn) {
    TempDir dir;
    const fs::path tune = dir / "tune.its", other = dir / "other.its";
    const fs::path kick = dir / "tune" / "01 - Kick.wav";
    tf::WriteFile(tune, Song());
    tf::WriteFile(other, tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(40)));
    batch::BatchOptions options;
    options.existing = ExistingTargets::Skip;

    std::vector<batch::Entry> moduleFirst{{.source = tune}, {.source = other, .target = kick}};
    RunWithSources(moduleFirst, options);
    EXPECT_EQ(moduleFirst[0].status, EntryStatus::Converted);
    EXPECT_EQ(moduleFirst[0].written,
              (std::vector<fs::path>{kick, dir / "tune" / "02 - Snare.wav"}));
    EXPECT_EQ(moduleFirst[0].folder, dir / "tune");
    EXPECT_EQ(moduleFirst[1].status, EntryStatus::Failed);
    EXPECT_EQ(moduleFirst[1].message, "Same target as " + PathToUtf8(tune));
    const auto kickWave = tf::ReadFile(kick);
    ASSERT_TRUE(kickWave);
    EXPECT_EQ(tf::ParseWave(*kickWave)->dataSize, 4u) << "the module's sample, not the other";

    fs::remove_all(dir / "tune");
    fs::create_directory(dir / "tune");
    std::vector<batch::Entry> sampleFirst{{.source = other, .target = kick}, {.source = tune}};
    RunWithSources(sampleFirst, options);
    EXPECT_EQ(sampleFirst[0].status, EntryStatus::Converted);
    EXPECT_EQ(sampleFirst[1].status, EntryStatus::Failed);
    EXPECT_EQ(sampleFirst[1].message, "Same target as " + PathToUtf8(other));
    EXPECT_EQ(tf::ParseWave(*tf::ReadFile(kick))->dataSize, 80u) << "the other entry's file";
}

// A folder the run made is taken to be empty, so nothing is looked up there
// before a file is written; a file that another program puts there all the
// same is never replaced, and is kept or asked about like any other.
TEST(SourceWork, AFileAppearingInAFolderTheRunMadeIsNeverReplaced) {
    struct Case {
        const char* name;
        ExistingTargets existing;
        OverwriteAnswer answer; // when asked
    };
    for (const Case& c : {Case{"skip", ExistingTargets::Skip, OverwriteAnswer::Yes},
                          Case{"ask, Ignore", ExistingTargets::Ask, OverwriteAnswer::Ignore}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path source = dir / "a.its", target = dir / "out" / "sub" / "a.wav";
        tf::WriteFile(source, tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(30)));
        const Bytes intruder(9, 0x42);
        OnSourceOpened plant([&] {
            if (!fs::exists(target))
                tf::WriteFile(target, intruder);
        });
        ScriptedQuestions questions;
        if (c.existing == ExistingTargets::Ask)
            questions.script.push_back({ScriptedQuestions::Step::Overwrite, target, c.answer});
        batch::BatchOptions options;
        options.existing = c.existing;
        options.createFolders = true;
        std::vector<batch::Entry> entries{{.source = source, .target = target}};
        RunWithSources(entries, options, &questions);

        EXPECT_EQ(entries[0].status, EntryStatus::Skipped);
        EXPECT_EQ(entries[0].kept, std::vector<fs::path>{target});
        EXPECT_EQ(tf::ReadFile(target), intruder);
        EXPECT_TRUE(questions.unexpected.empty()) << questions.unexpected.front();
        EXPECT_TRUE(questions.script.empty()) << "the question was not asked";
        EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1)
            << "a temporary file was left";
    }
}

// Plain data read with the header, whole or in part, gives the same WAVE file
// as data read on its own; the split between the two never halves a 16-bit
// value, even from an odd offset. The entry counts the bytes of the source as
// read, also when the source is gone after it.
TEST(SourceWork, DataReadWithTheHeaderGivesTheSameFile) {
    struct Case {
        const char* name;
        std::uint8_t flags, cvt; // 0x01 has data, 0x02 16-bit; cvt 0x01 signed
        std::size_t dataBytes;
        std::uint32_t dataOffset;
        bool removeSource;
    };
    const std::size_t whole = kReadAheadBytes - 80;
    for (const Case& c : {
             Case{"small 8-bit", 0x01, 0x01, 1000, 80, false},
             Case{"8-bit filling the read", 0x01, 0x01, whole, 80, false},
             Case{"8-bit beyond it", 0x01, 0x00, 2 * kReadAheadBytes + 3, 80, true},
             Case{"16-bit from an odd offset", 0x03, 0x01, kReadAheadBytes + 1000, 81, false},
             Case{"unsigned 16-bit from an odd offset", 0x03, 0x00, kReadAheadBytes + 2, 81, true},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes bytes = tf::ItsFile(c.flags, c.cvt, 8363, tf::Ramp(c.dataBytes));
        bytes.insert(bytes.begin() + 80, c.dataOffset - 80, 0xEE); // junk before the data
        tf::Put32(bytes, 72, c.dataOffset);
        const fs::path source = dir / "s.its", target = dir / "s.wav";
        tf::WriteFile(source, bytes);
        SampleConverter reference;
        ASSERT_EQ(reference.Convert(source, dir / "reference.wav"), ConvertStatus::Ok);

        batch::BatchOptions options;
        options.existing = ExistingTargets::Skip;
        options.convert.removeSource = c.removeSource;
        std::vector<batch::Entry> entries{{.source = source}};
        RunWithSources(entries, options);
        ASSERT_EQ(entries[0].status, EntryStatus::Converted) << entries[0].message;
        EXPECT_EQ(tf::ReadFile(target), tf::ReadFile(dir / "reference.wav"));
        EXPECT_EQ(entries[0].bytes, bytes.size());
        EXPECT_EQ(fs::exists(source), !c.removeSource);
    }
}

// A source held open while the user is asked is read afresh before it is
// converted: a sample rewritten meanwhile is converted as it is then, and one
// that has become a module meanwhile fails without a file written.
TEST(SourceWork, ASourceRewrittenWhileTheUserIsAskedIsReadAfresh) {
    class Rewriting : public batch::BatchQuestions {
    public:
        Rewriting(fs::path source, Bytes now)
            : m_source(std::move(source)), m_now(std::move(now)) {}
        OverwriteAnswer AskOverwrite(const fs::path&) override {
            tf::WriteFile(m_source, m_now);
            return OverwriteAnswer::Yes;
        }
        std::optional<fs::path> AskRename(const fs::path&) override { return std::nullopt; }

    private:
        fs::path m_source;
        Bytes m_now;
    };
    struct Case {
        const char* name;
        Bytes now;
        EntryStatus status;
        std::size_t dataSize; // of the WAVE file at the target afterwards (200 before)
    };
    for (const Case& c : {Case{"a longer sample", tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(500)),
                               EntryStatus::Converted, 1000},
                          Case{"a module", Song(), EntryStatus::Failed, 200}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path source = dir / "s.its", target = dir / "s.wav";
        tf::WriteFile(source, tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(100)));
        ASSERT_EQ(SampleConverter().Convert(source, target), ConvertStatus::Ok); // 200 bytes
        Rewriting questions(source, c.now);
        batch::BatchOptions options;
        std::vector<batch::Entry> entries{{.source = source}};
        RunWithSources(entries, options, &questions);

        EXPECT_EQ(entries[0].status, c.status) << entries[0].message;
        const auto wave = tf::ReadFile(target);
        ASSERT_TRUE(wave);
        EXPECT_EQ(tf::ParseWave(*wave)->dataSize, c.dataSize);
    }
}

} // namespace

namespace {

// One instrument, "Lead", playing sample 1 on every key; a second one with no
// sample, which gets no file.
Bytes Band() {
    tf::InstrumentSpec lead;
    lead.name = "Lead";
    lead.Map(0, 119, 1);
    tf::InstrumentSpec silent;
    silent.name = "Silent";
    return tf::ItModuleWithInstruments({lead, silent},
                                       {{tf::ItSample(0x01, 0x01, 8363, 2, "Saw"), {0x01, 0x02}}});
}

// The SFZ file of a module is asked about like its WAVE files, never seen
// half written under its name, counted apart from them, and written last,
// after the samples it names; the module goes only after it.
TEST(SourceWork, AnInstrumentsFileIsWrittenLikeAWaveFile) {
    for (const OverwriteAnswer answer : {OverwriteAnswer::Yes, OverwriteAnswer::No}) {
        SCOPED_TRACE(answer == OverwriteAnswer::Yes ? "replaced" : "kept");
        TempDir dir;
        const fs::path source = dir / "band.it";
        tf::WriteFile(source, Band());
        const fs::path sfz = dir / "band" / "01 - Lead.sfz";
        const Bytes before{'o', 'l', 'd'};
        fs::create_directories(sfz.parent_path());
        tf::WriteFile(sfz, before);
        bool seenWhole = true;
        int outputs = 0;
        SetConvertStepHook([&](ConvertStep step) {
            // The second file, the SFZ file, is written but not yet in place.
            if (step == ConvertStep::OutputWritten && ++outputs == 2)
                seenWhole = tf::ReadFile(sfz) == before;
        });
        ScriptedQuestions questions;
        questions.script.push_back({ScriptedQuestions::Step::Overwrite, sfz, answer});
        if (answer == OverwriteAnswer::No)
            questions.script.push_back({ScriptedQuestions::Step::Rename, sfz});
        batch::BatchOptions options;
        options.convert.removeSource = true;
        std::vector<batch::Entry> entries{{.source = source}};
        batch::RunBatch(entries, &questions, options, {}, batch::WorkForSources(true));
        SetConvertStepHook({});

        EXPECT_TRUE(questions.unexpected.empty()) << questions.unexpected.front();
        EXPECT_TRUE(questions.script.empty()) << "a question was not asked";
        EXPECT_TRUE(seenWhole) << "the old file was replaced before the new one was whole";
        const auto text = tf::ReadFile(sfz);
        ASSERT_TRUE(text);
        if (answer == OverwriteAnswer::Yes) {
            EXPECT_EQ(entries[0].status, EntryStatus::Converted);
            EXPECT_EQ(entries[0].written,
                      (std::vector<fs::path>{dir / "band" / "01 - Saw.wav", sfz}));
            EXPECT_EQ(entries[0].instrumentsWritten, 1u);
            EXPECT_NE(std::string(text->begin(), text->end()).find("sample=01 - Saw.wav\n"),
                      std::string::npos);
            EXPECT_FALSE(fs::exists(source)) << "every file written: the module goes";
        } else {
            EXPECT_EQ(*text, before);
            EXPECT_EQ(entries[0].kept, std::vector<fs::path>{sfz});
            EXPECT_EQ(entries[0].instrumentsWritten, 0u);
            EXPECT_TRUE(fs::exists(source)) << "a file was kept: the module stays";
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "band"), {}), 2)
            << "a temporary file was left, or a file for the silent instrument";
    }
}

} // namespace

TEST(SourceWork, CutShortNoteGroupsDigits) {
    const struct {
        std::uint64_t held, claimed;
        const char* note;
    } cases[] = {
        {40, 40, ""},
        {40, 0, ""}, // no length given: the rest of the file
        {41, 40, ""},
        {40, 1000, "cut short: 40 of 1,000 frames"},
        {2048, 208000, "cut short: 2,048 of 208,000 frames"},
        {0, 1234567, "cut short: 0 of 1,234,567 frames"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch::CutShortNote(c.held, c.claimed), c.note) << c.held << " " << c.claimed;
}

// A sample whose file holds less than its header gives is converted as far
// as it goes, and the entry says so; a whole one, and a module's whole
// samples, say nothing.
TEST(SourceWork, ACutShortSampleIsConvertedWithANote) {
    TempDir dir;
    Bytes cut = tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(40));
    tf::Put32(cut, 48, 1000);
    tf::WriteFile(dir / "cut.its", cut);
    tf::WriteFile(dir / "whole.its", tf::ItsFile(0x01, 0x01, 8363, tf::Ramp(40)));
    // The last sample's data runs past the end of the file.
    tf::WriteFile(dir / "song.it",
                  tf::ItModule({{tf::ItSample(0x01, 0x01, 8363, 4, "Kick"), tf::Ramp(4)},
                                {tf::ItSample(0x01, 0x01, 8363, 300, "Pad"), tf::Ramp(30)}}));
    std::vector<batch::Entry> entries{
        {.source = dir / "cut.its"}, {.source = dir / "whole.its"}, {.source = dir / "song.it"}};
    batch::BatchOptions options;
    options.existing = ExistingTargets::Skip;
    RunWithSources(entries, options);
    for (const batch::Entry& entry : entries)
        EXPECT_EQ(entry.status, EntryStatus::Converted) << entry.source;
    EXPECT_EQ(entries[0].notes, std::vector<std::string>{"cut short: 40 of 1,000 frames"});
    EXPECT_TRUE(entries[1].notes.empty());
    EXPECT_EQ(entries[2].notes, std::vector<std::string>{"sample 2 cut short: 30 of 300 frames"});
    EXPECT_EQ(fs::file_size(dir / "cut.wav"), 44u + 2 * 40);
}
