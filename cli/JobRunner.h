#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SampleConverter;

// What became of one task, as the run reports it.
struct TaskResult {
    enum class Kind { Converted, Skipped, Failed, Described, Aborted };

    Kind kind = Kind::Failed;
    std::string line;        // the line shown for the task
    std::uint64_t bytes = 0; // source bytes read, for the transfer rate
};

struct JobCallbacks {
    // Does one task on a worker thread with that thread's converter. Must not throw.
    std::function<TaskResult(std::size_t task, SampleConverter& converter)> work;
    // Receives each result on the calling thread, in task order.
    std::function<void(std::size_t task, const TaskResult& result)> deliver;
    // Told on the calling thread how many tasks are finished (in any order)
    // and how many source bytes they read: after each delivery and at least
    // every `tick` while waiting.
    std::function<void(std::size_t done, std::uint64_t bytes)> progress;
    std::chrono::milliseconds tick{100};
};

// Runs the chains of tasks (see ChainTasks) on up to `jobs` worker threads,
// each with its own SampleConverter; the tasks of a chain run one after the
// other on one thread. Results are delivered in task order whatever the order
// they finish in, so the output does not depend on `jobs`. With one job
// everything runs on the calling thread.
void RunJobs(const std::vector<std::vector<std::size_t>>& chains, std::size_t taskCount,
             unsigned jobs, const JobCallbacks& callbacks);
