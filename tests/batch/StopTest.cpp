// A stop requested before, during and after an entry, with the real
// converter: the file being written is abandoned without a trace, the old
// target and the source stay, and the entry keeps its earlier status.

#include "BatchTestSupport.h"
#include "ContainerFiles.h"
#include "ContainerWork.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace batchtest {
namespace {

const Bytes kOldTarget = {'o', 'l', 'd'};
// 8 MiB of 16-bit data: the converter writes it in several chunks.
constexpr std::size_t kBigBytes = std::size_t{8} << 20;

struct StopFixture : testing::Test {
    TempDir dir;
    std::vector<batch::Entry> entries;
    std::stop_source stop;
    batch::BatchOptions options;
    batch::BatchEvents events;
    std::vector<std::size_t> finished;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fileProgress; // of the big entry

    // small.its, then big.its over an old big.wav, then last.st3; all
    // Pending but big.its, which failed in an earlier run.
    void SetUp() override {
        testfiles::WriteFile(dir / "small.its", SourceBytes(Source::Its8));
        testfiles::WriteFile(dir / "big.its",
                             testfiles::ItsFile(0x03, 0x01, 44100, testfiles::Ramp(kBigBytes)));
        testfiles::WriteFile(dir / "big.wav", kOldTarget);
        testfiles::WriteFile(dir / "last.st3", SourceBytes(Source::St3));
        entries = {{.source = dir / "small.its"},
                   {.source = dir / "big.its"},
                   {.source = dir / "last.st3"}};
        entries[1].status = EntryStatus::Failed;
        entries[1].message = "Error opening input file";
        options.convert.removeSource = true;
        options.existing = batch::ExistingTargets::Overwrite;
        options.stop = stop.get_token();
        events.finished = [&](std::size_t i, const batch::Entry&) { finished.push_back(i); };
        events.fileProgress = [&](std::size_t i, std::uint64_t done, std::uint64_t total) {
            if (i == 1)
                fileProgress.emplace_back(done, total);
        };
    }

    batch::BatchResult Run() { return batch::RunBatch(entries, nullptr, options, events); }

    // The big entry and the last one are as before the run, on disk too.
    void ExpectBigAndLastUntouched() {
        EXPECT_EQ(entries[1].status, EntryStatus::Failed);
        EXPECT_EQ(entries[1].message, "Error opening input file");
        EXPECT_EQ(entries[2].status, EntryStatus::Pending);
        EXPECT_EQ(testfiles::ReadFile(dir / "big.wav"), kOldTarget);
        EXPECT_TRUE(fs::exists(dir / "big.its"));
        EXPECT_TRUE(fs::exists(dir / "last.st3"));
        EXPECT_FALSE(fs::exists(dir / "last.wav"));
    }
};

// A stop while the run foresees its entries' targets (a big module's
// headers, say) ends the foresight there: no later entry is looked at.
TEST_F(StopFixture, WhileForeseeingNothingMoreIsLookedAt) {
    std::vector<fs::path> foreseen;
    const batch::EntryWorkFactory stopping = [&](const fs::path& source, const fs::path& target,
                                                 SampleConverter& converter) {
        foreseen.push_back(source);
        stop.request_stop();
        return batch::MakeSampleWork(source, target, converter);
    };
    const batch::BatchResult result = batch::RunBatch(entries, nullptr, options, events, stopping);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.converted, 0u);
    EXPECT_EQ(foreseen, std::vector<fs::path>{dir / "small.its"});
    EXPECT_EQ(entries[0].status, EntryStatus::Pending);
    ExpectBigAndLastUntouched();
}

TEST_F(StopFixture, BeforeTheRunNothingIsTouched) {
    stop.request_stop();
    const batch::BatchResult result = Run();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.converted, 0u);
    EXPECT_EQ(finished, std::vector<std::size_t>{});
    EXPECT_EQ(entries[0].status, EntryStatus::Pending);
    ExpectBigAndLastUntouched();
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"big.its", "big.wav", "last.st3", "small.its"}));
}

TEST_F(StopFixture, AfterAnEntryThatEntryIsDoneAndTheNextIsNotStarted) {
    events.finished = [&](std::size_t i, const batch::Entry&) {
        finished.push_back(i);
        stop.request_stop();
    };
    const batch::BatchResult result = Run();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.converted, 1u);
    EXPECT_EQ(finished, std::vector<std::size_t>{0});
    EXPECT_EQ(entries[0].status, EntryStatus::Converted);
    EXPECT_TRUE(fileProgress.empty()) << "the big file was started";
    ExpectBigAndLastUntouched();
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"big.its", "big.wav", "last.st3", "small.wav"}));
}

TEST_F(StopFixture, InTheMiddleOfABigFileItIsAbandoned) {
    events.fileProgress = [&](std::size_t i, std::uint64_t done, std::uint64_t total) {
        if (i != 1)
            return;
        fileProgress.emplace_back(done, total);
        // Some of the file is on disk by now, in the temporary file.
        stop.request_stop();
    };
    const batch::BatchResult result = Run();
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.converted, 1u);
    EXPECT_EQ(finished, std::vector<std::size_t>{0});
    ASSERT_EQ(fileProgress.size(), 1u) << "the stop was not seen between chunks";
    EXPECT_GT(fileProgress[0].first, 0u);
    EXPECT_LT(fileProgress[0].first, fileProgress[0].second);
    EXPECT_EQ(fileProgress[0].second, kBigBytes);
    ExpectBigAndLastUntouched();
    // No temporary file is left beside the target.
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"big.its", "big.wav", "last.st3", "small.wav"}));
}

// Without a stop the big file's progress climbs to its size in steps.
TEST_F(StopFixture, ABigFileReportsItsBytesInSteps) {
    const batch::BatchResult result = Run();
    EXPECT_FALSE(result.stopped);
    EXPECT_EQ(result.converted, 3u);
    ASSERT_GT(fileProgress.size(), 2u);
    for (std::size_t i = 1; i < fileProgress.size(); ++i)
        EXPECT_GT(fileProgress[i].first, fileProgress[i - 1].first);
    EXPECT_EQ(fileProgress.back(),
              std::make_pair(std::uint64_t{kBigBytes}, std::uint64_t{kBigBytes}));
}

// Side by side, a stop leaves every entry either done (its WAVE file whole,
// its source gone) or as it was, and no temporary file anywhere.
TEST(StopSideBySide, EveryEntryIsDoneOrUntouched) {
    TempDir dir;
    std::vector<batch::Entry> entries;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string(i);
        testfiles::WriteFile(dir / (name + ".its"),
                             testfiles::ItsFile(0x03, 0x01, 8363, testfiles::Ramp(64 << 10)));
        entries.push_back({.source = dir / (name + ".its")});
    }
    std::stop_source stop;
    batch::BatchOptions options;
    options.convert.removeSource = true;
    options.existing = batch::ExistingTargets::Skip;
    options.jobs = 3;
    options.stop = stop.get_token();
    batch::BatchEvents events;
    events.finished = [&](std::size_t, const batch::Entry&) { stop.request_stop(); };
    const batch::BatchResult result = batch::RunBatch(entries, nullptr, options, events);

    EXPECT_TRUE(result.stopped);
    EXPECT_LT(result.converted, entries.size());
    std::size_t converted = 0;
    for (const batch::Entry& e : entries) {
        SCOPED_TRACE(e.source.string());
        const fs::path wave = fs::path(e.source).replace_extension(".wav");
        if (e.status == EntryStatus::Converted) {
            ++converted;
            EXPECT_FALSE(fs::exists(e.source));
            const auto bytes = testfiles::ReadFile(wave);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(testfiles::ParseWave(*bytes)->dataSize, 64u << 10);
        } else {
            EXPECT_EQ(e.status, EntryStatus::Pending);
            EXPECT_TRUE(fs::exists(e.source));
            EXPECT_FALSE(fs::exists(wave));
        }
    }
    EXPECT_EQ(converted, result.converted);
    for (const std::string& name : dir.Names())
        EXPECT_TRUE(name.ends_with(".its") || name.ends_with(".wav")) << name;
}

// The real work of an entry, whose every question whether the run was
// stopped is told to `asked` first (which may stop the run).
class WatchedStop : public batch::EntryWork {
public:
    WatchedStop(std::unique_ptr<batch::EntryWork> real, std::function<void()> asked)
        : m_real(std::move(real)), m_asked(std::move(asked)) {}
    void StopWhen(std::function<bool()> stopped) override {
        m_real->StopWhen([this, stopped = std::move(stopped)] {
            m_asked();
            return stopped();
        });
    }
    ConvertStatus Plan(std::vector<fs::path>& targets) override { return m_real->Plan(targets); }
    ConvertStatus Foresee(std::vector<fs::path>& targets) override {
        return m_real->Foresee(targets);
    }
    ConvertStatus Write(std::size_t index, const fs::path& target,
                        const ConvertOptions& options) override {
        return m_real->Write(index, target, options);
    }
    fs::path Folder() const override { return m_real->Folder(); }

private:
    std::unique_ptr<batch::EntryWork> m_real;
    std::function<void()> m_asked;
};

struct PlanningCase {
    const char* name;
    std::size_t stopAt; // the question (from 1) at which Stop is pressed
    std::size_t plans;  // plans of the module begun by then
};

class StopWhilePlanning : public testing::TestWithParam<PlanningCase> {};

constexpr std::size_t kSlots = 2000;

// A module of 2,000 slots is planned twice, before the run (its targets
// foreseen) and at its turn, a question per slot each time. Stop pressed
// during either ends that plan at the next slot: nothing is written, the
// module stays, its entry keeps its earlier status.
TEST_P(StopWhilePlanning, TheModulesPlanEndsAtTheNextSlot) {
    const PlanningCase& c = GetParam();
    TempDir dir;
    const std::vector<testfiles::Slot> slots(
        kSlots, {testfiles::ItSample(0x01, 0x01, 8363, 4, "Hat"), Bytes(4, 0x11)});
    const Bytes module = testfiles::ItModule(slots);
    testfiles::WriteFile(dir / "song.it", module);
    std::vector<batch::Entry> entries = {{.source = dir / "song.it"}};
    entries[0].status = EntryStatus::Failed;
    entries[0].message = "Error opening input file";
    std::stop_source stop;
    batch::BatchOptions options;
    options.convert.removeSource = true;
    options.existing = batch::ExistingTargets::Overwrite;
    options.stop = stop.get_token();
    std::size_t asked = 0, plans = 0;
    const batch::EntryWorkFactory watched = [&](const fs::path& source, const fs::path& target,
                                                SampleConverter& converter) {
        ++plans;
        return std::make_unique<WatchedStop>(batch::MakeWorkForSource(source, target, converter),
                                             [&] {
                                                 if (++asked == c.stopAt)
                                                     stop.request_stop();
                                             });
    };
    const batch::BatchResult result = batch::RunBatch(entries, nullptr, options, {}, watched);

    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.converted, 0u);
    EXPECT_EQ(asked, c.stopAt) << "the plan went on after the stop";
    EXPECT_EQ(plans, c.plans);
    EXPECT_EQ(entries[0].status, EntryStatus::Failed);
    EXPECT_EQ(entries[0].message, "Error opening input file");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"song.it"});
    EXPECT_EQ(testfiles::ReadFile(dir / "song.it"), module);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopWhilePlanning,
                         testing::Values(PlanningCase{"WhileForeseen", 100, 1},
                                         PlanningCase{"AtItsTurn", kSlots + 100, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace batchtest
