#pragma once

#include "BatchEngine.h"
#include "EntryList.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

class QWidget;
class UserDialogs;

// One Convert run of the window: the batch engine on a worker thread, so the
// window keeps painting and answering while files are converted. The engine's
// questions are asked on the window's thread, modal as ever, while the worker
// waits for the answer. What the worker has done is collected here; a timer
// on the window's thread hands it over with one `changed` signal for any
// number of changes, a few dozen times a second at most, so that a run over
// many small files does not flood the window with events.
class WindowRun : public QObject {
    Q_OBJECT

public:
    // Where the run stands.
    struct Progress {
        std::size_t done = 0;         // entries finished
        std::size_t current = 0;      // the entry being converted, from 0
        std::uint64_t bytesDone = 0;  // WAVE bytes written of that entry
        std::uint64_t bytesTotal = 0; // of that many
    };
    // What became of a finished entry, as much of it as the window shows.
    struct Done {
        std::size_t index = 0;
        batch::EntryStatus status = batch::EntryStatus::Pending;
        std::string message{};        // why it failed or was skipped (UTF-8), or empty
        std::filesystem::path wave{}; // the WAVE file written, or the last one kept
                                      // (a container's folder); empty: neither
        int samplesWritten = -1;      // a container's WAVE files written, or -1
        int instrumentsWritten = -1;  // and its SFZ files, or -1 when it wrote none
        bool sourceRemoved = false;   // converted, and its source is gone (Remove Old Files)
        std::vector<std::string> sampleFailures{}; // "Sample N: message", one per sample
        std::string note{};                        // what else to know of it (UTF-8), or empty
    };
    using Finished = std::vector<Done>;

    // Questions go to `dialogs` with `window` as their parent. `makeWork`
    // turns each entry into its work (the real converter unless a test says
    // otherwise).
    WindowRun(UserDialogs& dialogs, QWidget* window, batch::EntryList entries,
              batch::BatchOptions options,
              batch::EntryWorkFactory makeWork = batch::MakeSampleWork);
    // Makes the run's entries on the worker, before the run: for a long list
    // that takes longer than the window may go without handling its events.
    // It must add exactly `total` entries.
    using EntryMaker = std::function<void(batch::EntryList& entries)>;
    WindowRun(UserDialogs& dialogs, QWidget* window, std::size_t total, EntryMaker makeEntries,
              batch::BatchOptions options,
              batch::EntryWorkFactory makeWork = batch::MakeSampleWork);
    // Stops the run and waits for the worker: the file being written is
    // abandoned as by stop().
    ~WindowRun() override;

    void start();
    // Ends the run like the answer Abort, at the next chunk of the file being
    // written or before the next entry or question; returns at once.
    // `finished` follows.
    void stop();
    bool stopRequested() const { return m_stop.stop_requested(); }
    std::size_t total() const { return m_total; }

    // The entries finished since the last call, in order, with their outcome.
    Finished takeFinished();
    Progress progress() const;
    // The run's result, once `finished` was emitted.
    const batch::BatchResult& result() const { return m_result; }

signals:
    // New progress or finished entries are there to take.
    void changed();
    // The worker has ended; everything it did has been told by `changed`.
    void finished();

private:
    class Questions;

    void work();
    // Notes that there is something new for the next `changed`.
    void touch() { m_dirty = true; }
    // On the window's thread: `changed` if anything is new.
    void handOver();

    UserDialogs& m_dialogs;
    QWidget* m_window;
    batch::EntryList m_entries; // the worker's until it ends
    EntryMaker m_makeEntries;
    batch::BatchOptions m_options;
    batch::EntryWorkFactory m_makeWork;
    std::size_t m_total;
    std::stop_source m_stop;
    std::thread m_worker;
    batch::BatchResult m_result;

    mutable std::mutex m_mutex; // guards m_finished and m_progress
    Finished m_finished;
    Progress m_progress;
    std::atomic<bool> m_dirty{false};
    QTimer m_handOver;
};

// What a run did, for the status line.
struct RunTally {
    std::size_t converted = 0;
    std::size_t total = 0; // entries the run was given
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t sourcesRemoved = 0; // by this run
    std::size_t leftAlone = 0;      // converted earlier, source removed: not run again
    bool stopped = false;
    bool aborted = false;
};

// The status line after a run: "3 of 5 file(s) converted", then each other
// count that is not zero and how the run ended early, if it did:
// "21 of 24 file(s) converted, 2 failed, 1 skipped, stopped".
QString BatchSummary(const RunTally& tally);
