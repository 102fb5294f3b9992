// The run's side of the entry step, with stand-in work instead of the
// converter: entries that write several files, a target that appears while
// it is written, what the run hands each write, and results handed over in
// entry order when jobs finish out of order.

#include "BatchTestSupport.h"

#include "OverwritePolicy.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace batchtest {
namespace {

using batch::ExistingTargets;
using Step = ScriptedQuestions::Step;

// One write the run asked for.
struct WriteCall {
    std::string source;
    std::size_t index;
    fs::path target;
    bool overwrite;
    bool removeSource;
};

// Stand-in work: an entry named "name.mod" plans name/1.wav, name/2.wav, ...
// (as many as `files` says); any other entry plans its proposed target. A
// write records its call, creates the file, and gives TargetExists for a
// target listed in `appearing` the first time it is written without consent.
struct FakeWorld {
    std::map<std::string, std::size_t> files;
    std::vector<fs::path> appearing;
    std::mutex mutex;
    std::vector<WriteCall> calls;

    batch::EntryWorkFactory Factory() {
        return [this](const fs::path& source, const fs::path& target, SampleConverter&) {
            return std::make_unique<Work>(*this, source, target);
        };
    }

    class Work : public batch::EntryWork {
    public:
        Work(FakeWorld& world, fs::path source, fs::path target)
            : m_world(world), m_source(std::move(source)), m_target(std::move(target)) {}

        ConvertStatus Plan(std::vector<fs::path>& targets) override {
            const auto it = m_world.files.find(m_source.filename().string());
            if (it == m_world.files.end()) {
                targets = {m_target};
                return ConvertStatus::Ok;
            }
            targets.clear();
            for (std::size_t i = 1; i <= it->second; ++i)
                targets.push_back(fs::path(m_source).replace_extension() /
                                  (std::to_string(i) + ".wav"));
            return ConvertStatus::Ok;
        }

        ConvertStatus Write(std::size_t index, const fs::path& target,
                            const ConvertOptions& options) override {
            const std::lock_guard lock(m_world.mutex);
            m_world.calls.push_back({m_source.filename().string(), index, target, options.overwrite,
                                     options.removeSource});
            auto& appearing = m_world.appearing;
            if (const auto it = std::find(appearing.begin(), appearing.end(), target);
                it != appearing.end() && !options.overwrite) {
                appearing.erase(it);
                testfiles::WriteFile(target, {'n', 'e', 'w'});
                return ConvertStatus::TargetExists;
            }
            fs::create_directories(target.parent_path());
            testfiles::WriteFile(target, {'w'});
            return ConvertStatus::Ok;
        }

    private:
        FakeWorld& m_world;
        fs::path m_source;
        fs::path m_target;
    };
};

// A target that appears between the look and the write is treated as an
// existing one: asked about, skipped, or replaced only with consent.
TEST(EntryWork, ATargetThatAppearsDuringTheWriteCountsAsExisting) {
    const struct {
        std::string name;
        ExistingTargets mode;
        std::vector<OverwriteAnswer> answers;
        EntryStatus status;
        std::vector<bool> overwriteFlags; // of each write call
    } cases[] = {
        {"skip", ExistingTargets::Skip, {}, EntryStatus::Skipped, {false}},
        {"ask, yes",
         ExistingTargets::Ask,
         {OverwriteAnswer::Yes},
         EntryStatus::Converted,
         {false, true}},
        {"ask, ignore",
         ExistingTargets::Ask,
         {OverwriteAnswer::Ignore},
         EntryStatus::Skipped,
         {false}},
        {"overwrite", ExistingTargets::Overwrite, {}, EntryStatus::Converted, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FakeWorld world;
        world.appearing = {dir / "a.wav"};
        ScriptedQuestions questions;
        for (const OverwriteAnswer answer : c.answers)
            questions.script.push_back({Step::Overwrite, dir / "a.wav", answer});
        std::vector<batch::Entry> entries{{.source = dir / "a.its"}};
        batch::BatchOptions options;
        options.existing = c.mode;
        batch::RunBatch(entries, &questions, options, {}, world.Factory());

        EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
        EXPECT_TRUE(questions.script.empty());
        EXPECT_EQ(entries[0].status, c.status);
        std::vector<bool> flags;
        for (const WriteCall& call : world.calls)
            flags.push_back(call.overwrite);
        EXPECT_EQ(flags, c.overwriteFlags);
    }
}

// A container's files are each checked and asked about like a loose file's
// target; the source may go only with the last file, and only when every
// file before it was written.
TEST(EntryWork, AnEntryOfSeveralFilesIsAskedAboutEachAndRemovedOnlyWhole) {
    TempDir dir;
    FakeWorld world;
    world.files = {{"song.mod", 3}, {"tune.mod", 2}};
    fs::create_directories(dir / "song");
    fs::create_directories(dir / "tune");
    testfiles::WriteFile(dir / "song/2.wav", {'o'});
    testfiles::WriteFile(dir / "tune/1.wav", {'o'});
    ScriptedQuestions questions;
    questions.script = {{Step::Overwrite, dir / "song/2.wav", OverwriteAnswer::Yes},
                        {Step::Overwrite, dir / "tune/1.wav", OverwriteAnswer::No},
                        {Step::Rename, dir / "tune/1.wav", OverwriteAnswer::Yes, {}}};
    std::vector<batch::Entry> entries{{.source = dir / "song.mod"}, {.source = dir / "tune.mod"}};
    batch::BatchOptions options;
    options.convert.removeSource = true;
    const batch::BatchResult result =
        batch::RunBatch(entries, &questions, options, {}, world.Factory());

    EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
    EXPECT_TRUE(questions.script.empty());
    EXPECT_EQ(result.converted, 2u);
    EXPECT_EQ(entries[0].written,
              (std::vector<fs::path>{dir / "song/1.wav", dir / "song/2.wav", dir / "song/3.wav"}));
    EXPECT_EQ(entries[1].written, std::vector<fs::path>{dir / "tune/2.wav"});
    EXPECT_EQ(entries[1].kept, std::vector<fs::path>{dir / "tune/1.wav"});
    std::vector<bool> removeFlags;
    for (const WriteCall& call : world.calls)
        removeFlags.push_back(call.removeSource);
    // song: only its last write; tune: none, one of its files was kept.
    EXPECT_EQ(removeFlags, (std::vector<bool>{false, false, true, false}));
}

// A file of one container that another entry also plans fails the later
// entry, whichever kind either entry is.
TEST(EntryWork, AContainersFileThatAnotherEntryPlansFailsTheLaterEntry) {
    TempDir dir;
    FakeWorld world;
    world.files = {{"song.mod", 2}};
    std::vector<batch::Entry> entries{{.source = dir / "song.mod"},
                                      {.source = dir / "x.its", .target = dir / "song/2.wav"}};
    batch::BatchOptions options;
    options.existing = ExistingTargets::Skip;
    batch::RunBatch(entries, nullptr, options, {}, world.Factory());
    EXPECT_EQ(entries[0].status, EntryStatus::Converted);
    EXPECT_EQ(entries[1].status, EntryStatus::Failed);
    EXPECT_EQ(entries[1].message, "Same target as " + (dir / "song.mod").string());
    EXPECT_EQ(world.calls.size(), 2u) << "the failed entry was written";
}

// A refused entry fails with its own message and nothing is written for it.
TEST(EntryWork, ARefusedEntryFailsWithItsMessage) {
    TempDir dir;
    FakeWorld world;
    std::vector<batch::Entry> entries{{.source = dir / "lib", .refusal = "Error reading folder"}};
    batch::BatchOptions options;
    options.existing = ExistingTargets::Skip;
    const auto result = batch::RunBatch(entries, nullptr, options, {}, world.Factory());
    EXPECT_EQ(result.converted, 0u);
    EXPECT_EQ(entries[0].status, EntryStatus::Failed);
    EXPECT_EQ(entries[0].message, "Error reading folder");
    EXPECT_TRUE(world.calls.empty());
}

// Side by side, results come in entry order whatever order the jobs finish
// in: here entry 0 cannot finish before entry 3 has, deterministically.
TEST(EntryWork, SideBySideResultsComeInEntryOrder) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    } gate;
    std::vector<std::size_t> writeOrder;
    class GatedWork : public batch::EntryWork {
    public:
        GatedWork(Gate& g, std::vector<std::size_t>& order, fs::path source, fs::path target)
            : m_gate(g), m_order(order), m_source(std::move(source)), m_target(std::move(target)) {}
        ConvertStatus Plan(std::vector<fs::path>& targets) override {
            targets = {m_target};
            return ConvertStatus::Ok;
        }
        ConvertStatus Write(std::size_t, const fs::path&, const ConvertOptions&) override {
            const std::size_t n = std::stoul(m_source.stem().string());
            std::unique_lock lock(m_gate.mutex);
            if (n == 0)
                m_gate.opened.wait(lock, [&] { return m_gate.open; });
            if (n == 3) {
                m_gate.open = true;
                m_gate.opened.notify_all();
            }
            m_order.push_back(n);
            return ConvertStatus::Ok;
        }

    private:
        Gate& m_gate;
        std::vector<std::size_t>& m_order;
        fs::path m_source, m_target;
    };

    std::vector<batch::Entry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({.source = "/nowhere/" + std::to_string(i) + ".its"});
    batch::BatchOptions options;
    options.existing = ExistingTargets::Overwrite;
    options.jobs = 2;
    std::vector<std::size_t> delivered;
    std::size_t lastDone = 0;
    batch::BatchEvents events;
    events.finished = [&](std::size_t i, const batch::Entry& e) {
        EXPECT_EQ(e.status, EntryStatus::Converted);
        delivered.push_back(i);
    };
    events.progress = [&](std::size_t done, std::uint64_t) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
    };
    const auto result =
        batch::RunBatch(entries, nullptr, options, events,
                        [&](const fs::path& source, const fs::path& target, SampleConverter&) {
                            return std::make_unique<GatedWork>(gate, writeOrder, source, target);
                        });

    EXPECT_EQ(result.converted, 6u);
    EXPECT_EQ(delivered, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(lastDone, 6u);
    // Entry 0 really did finish after entry 3.
    const auto at = [&](std::size_t n) {
        return std::find(writeOrder.begin(), writeOrder.end(), n) - writeOrder.begin();
    };
    EXPECT_GT(at(0), at(3));
}

// The decisions per target, and how All and Ignore hold for the rest of a
// run.
TEST(OverwritePolicy, AnswersHoldForTheRestOfTheRun) {
    using Action = batch::OverwritePolicy::Action;
    const struct {
        std::string name;
        ExistingTargets mode;
        std::vector<bool> targetExists; // one per target, in order
        std::deque<OverwriteAnswer> answers;
        std::vector<Action> actions; // up to and including an Abort
    } cases[] = {
        {"skip never asks",
         ExistingTargets::Skip,
         {true, false},
         {},
         {Action::Skip, Action::Convert}},
        {"overwrite never asks",
         ExistingTargets::Overwrite,
         {true, false},
         {},
         {Action::Overwrite, Action::Overwrite}},
        {"ask only for existing",
         ExistingTargets::Ask,
         {false, true, false},
         {OverwriteAnswer::Yes},
         {Action::Convert, Action::Overwrite, Action::Convert}},
        {"All at the first of five, new ones replaced too",
         ExistingTargets::Ask,
         {true, true, false, true, true},
         {OverwriteAnswer::All},
         std::vector<Action>(5, Action::Overwrite)},
        {"Ignore skips existing, converts new",
         ExistingTargets::Ask,
         {true, true, true, false},
         {OverwriteAnswer::Ignore},
         {Action::Skip, Action::Skip, Action::Skip, Action::Convert}},
        {"No asks for a name for this one only",
         ExistingTargets::Ask,
         {true, true},
         {OverwriteAnswer::No, OverwriteAnswer::Yes},
         {Action::Rename, Action::Overwrite}},
        {"Abort at the second of four",
         ExistingTargets::Ask,
         {true, true, true, true},
         {OverwriteAnswer::Yes, OverwriteAnswer::Abort},
         {Action::Overwrite, Action::Abort}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        batch::OverwritePolicy policy(c.mode);
        std::vector<Action> actions;
        for (const bool exists : c.targetExists) {
            const Action action = policy.Decide(exists, [&] {
                EXPECT_TRUE(exists) << "asked about a target that does not exist";
                if (c.answers.empty()) {
                    ADD_FAILURE() << "asked once too often";
                    return OverwriteAnswer::Abort;
                }
                const OverwriteAnswer a = c.answers.front();
                c.answers.pop_front();
                return a;
            });
            actions.push_back(action);
            if (action == Action::Abort)
                break;
        }
        EXPECT_EQ(actions, c.actions);
        EXPECT_TRUE(c.answers.empty()) << "answers left over";
    }
}

} // namespace
} // namespace batchtest
