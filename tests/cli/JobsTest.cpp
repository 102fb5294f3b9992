// Parallel runs: chains of tasks that touch the same files, delivery in task
// order, and the same output and files with one job as with four.

#include "CliTestSupport.h"

#include "FileTasks.h"
#include "JobRunner.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace clitest {
namespace {

using Chains = std::vector<std::vector<std::size_t>>;

TEST(ChainTasks, JoinsTasksThatShareASourceOrATarget) {
    const std::vector<FileTask> tasks = {
        {"p.its", "p.wav", {}},           // 0
        {"q.its", "q.wav", {}},           // 1
        {"p.st3", "p.wav", {}},           // 2: same target as 0
        {"p.wav", "p.wav.wav", {}},       // 3: reads what 0 writes
        {"r.its", "out/r.wav", {}},       // 4
        {"q.its", "elsewhere.wav", {}},   // 5: same source as 1
        {"./out/../r.its", "r2.wav", {}}, // 6: 4's source, spelt otherwise
        {"lib", {}, "Is a folder"},       // 7: no target at all
    };
    EXPECT_EQ(ChainTasks(tasks), (Chains{{0, 2, 3}, {1, 5}, {4, 6}, {7}}));
}

TEST(ChainTasks, LinksThroughATaskInBetween) {
    // 0 and 2 share nothing, but each shares a file with 1.
    const std::vector<FileTask> tasks = {
        {"a.its", "a.wav", {}},
        {"b.its", "a.wav", {}},
        {"b.its", "b.wav", {}},
        {"c.its", "c.wav", {}},
    };
    EXPECT_EQ(ChainTasks(tasks), (Chains{{0, 1, 2}, {3}}));
}

TEST(RunJobs, DeliversInTaskOrderWhateverOrderTasksFinish) {
    constexpr std::size_t kTasks = 24;
    Chains chains;
    for (std::size_t i = 0; i < kTasks; ++i)
        chains.push_back({i});

    std::vector<std::size_t> delivered;
    std::size_t lastDone = 0;
    JobCallbacks callbacks;
    callbacks.work = [&](std::size_t task, SampleConverter&) {
        // Early tasks take longest, so later ones finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (kTasks - task)));
        return TaskResult{TaskResult::Kind::Converted, std::to_string(task), 10};
    };
    callbacks.deliver = [&](std::size_t task, const TaskResult& result) {
        EXPECT_EQ(result.line, std::to_string(task));
        delivered.push_back(task);
    };
    callbacks.progress = [&](std::size_t done, std::uint64_t bytes) {
        EXPECT_GE(done, lastDone);
        EXPECT_EQ(bytes, 10 * done);
        lastDone = done;
    };
    RunJobs(chains, kTasks, 4, callbacks);

    std::vector<std::size_t> expected(kTasks);
    for (std::size_t i = 0; i < kTasks; ++i)
        expected[i] = i;
    EXPECT_EQ(delivered, expected);
    EXPECT_EQ(lastDone, kTasks);
}

TEST(RunJobs, RunsAChainInOrderOnOneThread) {
    const Chains chains = {{0, 2, 4}, {1}, {3}};
    std::mutex mutex;
    std::vector<std::size_t> started;
    std::vector<std::thread::id> threadOf(5);
    JobCallbacks callbacks;
    callbacks.work = [&](std::size_t task, SampleConverter&) {
        {
            const std::lock_guard lock(mutex);
            started.push_back(task);
            threadOf[task] = std::this_thread::get_id();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return TaskResult{};
    };
    callbacks.deliver = [](std::size_t, const TaskResult&) {};
    callbacks.progress = [](std::size_t, std::uint64_t) {};
    RunJobs(chains, 5, 3, callbacks);

    ASSERT_EQ(started.size(), 5u);
    std::vector<std::size_t> chainOrder;
    for (std::size_t task : started)
        if (task % 2 == 0)
            chainOrder.push_back(task);
    EXPECT_EQ(chainOrder, (std::vector<std::size_t>{0, 2, 4}));
    EXPECT_EQ(threadOf[0], threadOf[2]);
    EXPECT_EQ(threadOf[0], threadOf[4]);
}

// A batch of about fifty files with every kind of outcome, including two
// sources that share a target, listed out of name order.
std::vector<std::string> MakeBatch(const fs::path& d) {
    std::vector<std::string> args;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "s" + std::to_string((i * 17) % 40);
        const Bytes data(static_cast<std::size_t>(100 + i * 37), static_cast<std::uint8_t>(i));
        if (i % 2 == 0) {
            WriteFile(d / (name + ".its"), ItsFile(data, i % 4 == 0, i % 3 == 0, 8000 + i));
            args.push_back(name + ".its");
        } else {
            WriteFile(d / (name + ".st3"), St3File(data, 11025 + i));
            args.push_back(name + ".st3");
        }
    }
    for (int i = 0; i < 4; ++i) {
        WriteFile(d / ("bad" + std::to_string(i) + ".its"), Bytes(90 + i, 'b'));
        args.insert(args.begin() + 10 * i, "bad" + std::to_string(i) + ".its");
    }
    for (int i = 0; i < 3; ++i) {
        WriteFile(d / ("old" + std::to_string(i) + ".its"), ItsFile(Bytes(10, 1)));
        WriteFile(d / ("old" + std::to_string(i) + ".wav"), Bytes(7, 'w'));
        args.push_back("old" + std::to_string(i) + ".its");
    }
    // The first of each pair is large, so that the second would finish first
    // if the two ran side by side.
    for (const char* pair : {"p", "q"}) {
        WriteFile(d / (std::string(pair) + ".its"), ItsFile(Bytes(std::size_t{4} << 20, 2)));
        WriteFile(d / (std::string(pair) + ".st3"), St3File(Bytes(500, 3)));
        args.push_back(std::string(pair) + ".its");
        args.push_back(std::string(pair) + ".st3");
    }
    args.push_back("missing.its");
    return args;
}

TEST(Jobs, OneJobAndFourJobsGiveTheSameOutputAndFiles) {
    TempDir one, four;
    const std::vector<std::string> files = MakeBatch(one.path());
    MakeBatch(four.path());
    ASSERT_GE(files.size(), 50u);

    auto args = [&](const char* jobs) {
        std::vector<std::string> a = {"-j", jobs};
        a.insert(a.end(), files.begin(), files.end());
        return a;
    };
    const RunResult serial = RunConvert(one.path(), args("1"));
    const RunResult parallel = RunConvert(four.path(), args("4"));

    EXPECT_EQ(serial.exitStatus, 1);
    EXPECT_EQ(parallel.exitStatus, serial.exitStatus);
    EXPECT_EQ(parallel.out, serial.out);
    // 40 good files and the first of each pair; the rest skipped or failed.
    EXPECT_NE(serial.out.find("\n42 of 52 file(s) converted\n"), std::string::npos) << serial.out;
    EXPECT_NE(serial.out.find("Skipped p.st3: p.wav exists\n"), std::string::npos);

    const auto names = ListFiles(one.path());
    ASSERT_EQ(ListFiles(four.path()), names);
    for (const std::string& name : names)
        EXPECT_EQ(ReadFile(one.path() / name), ReadFile(four.path() / name)) << name;
    EXPECT_EQ(ReadWave(one.path() / "p.wav")->data, Widened(Bytes(std::size_t{4} << 20, 2), true));
}

} // namespace
} // namespace clitest
