/*
 * Runs the tasks of a batch and hands back their results strictly in task order. With one job,
 * everything runs inline. Otherwise worker threads each take whole chains through an atomic
 * counter and store results under a mutex. The calling thread waits for the next result in order,
 * delivers it and reports progress, and reports progress on each `tick` timeout while it waits.
 */
#include "JobRunner.h"

#include "ConvertSample.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

void RunJobs(const std::vector<std::vector<std::size_t>>& chains, std::size_t taskCount,
             unsigned jobs, const JobCallbacks& callbacks) {
    // Running inline keeps task order, and progress is reported after every task.
    if (jobs <= 1) {
        // No worker thread: the tasks run in order here, which is what the
        // chains guarantee anyway, and no result has to change threads.
        SampleConverter converter;
        std::uint64_t bytes = 0;
        for (std::size_t task = 0; task < taskCount; ++task) {
            const TaskResult result = callbacks.work(task, converter);
            bytes += result.bytes;
            callbacks.deliver(task, result);
            callbacks.progress(task + 1, bytes);
        }
        return;
    }

    // One slot per task: workers fill it under `mutex`, and the calling thread empties it once it
    // is delivered.
    std::vector<std::optional<TaskResult>> results(taskCount);
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t doneCount = 0;
    std::uint64_t doneBytes = 0;
    std::atomic<std::size_t> nextChain{0};

    auto worker = [&] {
        SampleConverter converter;
        // Each increment hands out a distinct chain index, so every chain runs on exactly one
        // worker, with its tasks in order.
        for (std::size_t c = nextChain++; c < chains.size(); c = nextChain++) {
            for (const std::size_t task : chains[c]) {
                TaskResult result = callbacks.work(task, converter);
                {
                    const std::lock_guard lock(mutex);
                    ++doneCount;
                    doneBytes += result.bytes;
                    results[task] = std::move(result);
                }
                finished.notify_one();
            }
        }
    };

    // No more threads than chains, and at least one.
    const std::size_t threadCount =
        std::clamp<std::size_t>(jobs, 1, std::max<std::size_t>(chains.size(), 1));
    // jthread joins when the function returns, which happens only after every task has been
    // delivered.
    std::vector<std::jthread> threads;
    threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i)
        threads.emplace_back(worker);

    for (std::size_t next = 0; next < taskCount; ++next) {
        std::unique_lock lock(mutex);
        while (!results[next]) {
            // On a timeout the lock is released during the progress callback so workers can keep
            // storing results.
            if (finished.wait_for(lock, callbacks.tick) == std::cv_status::timeout) {
                const std::size_t done = doneCount;
                const std::uint64_t bytes = doneBytes;
                lock.unlock();
                callbacks.progress(done, bytes);
                lock.lock();
            }
        }
        const TaskResult result = std::move(*results[next]);
        results[next].reset();
        const std::size_t done = doneCount;
        const std::uint64_t bytes = doneBytes;
        // Unlocked before delivery so a slow deliver callback does not block workers.
        lock.unlock();
        callbacks.deliver(next, result);
        callbacks.progress(done, bytes);
    }
}
