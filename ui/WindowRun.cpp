#include "WindowRun.h"

#include "Paths.h"
#include "UserDialogs.h"

#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>

// The engine's questions, put to the user on the window's thread. The worker
// waits for each answer; a stop request ends the wait with the answer that
// ends the run.
class WindowRun::Questions : public batch::BatchQuestions {
public:
    explicit Questions(WindowRun& run) : m_run(run) {}

    batch::OverwriteAnswer AskOverwrite(const std::filesystem::path& target) override {
        using Answer = UserDialogs::OverwriteAnswer;
        const QString shown = ShownPath(target);
        return FromDialog(ask<Answer>(
            [this, shown] { return m_run.m_dialogs.AskOverwrite(m_run.m_window, shown); },
            Answer::Abort));
    }

    std::optional<batch::OverwriteAnswer>
    AskOverwriteContainer(const batch::ContainerQuestion& question) override {
        const QString source = ShownPath(question.source), folder = ShownPath(question.folder);
        const int existing = static_cast<int>(question.existing);
        const int total = static_cast<int>(question.total);
        return FromDialog(ask<UserDialogs::OverwriteAnswer>(
            [=, this] {
                return m_run.m_dialogs.AskOverwriteContainer(m_run.m_window, source, folder,
                                                             existing, total);
            },
            UserDialogs::OverwriteAnswer::Abort));
    }

    std::optional<std::filesystem::path>
    AskRenameFolder(const std::filesystem::path& folder) override {
        return askPath(&UserDialogs::AskRenameFolder, folder);
    }

    std::optional<std::filesystem::path> AskRename(const std::filesystem::path& target) override {
        return askPath(&UserDialogs::AskRename, target);
    }

    void RenameRefused(const std::filesystem::path& chosen, const std::string& reason) override {
        const QString shown = ShownPath(chosen), why = QString::fromStdString(reason);
        ask<bool>(
            [this, shown, why] {
                m_run.m_dialogs.TellRenameRefused(m_run.m_window, shown, why);
                return true;
            },
            false);
    }

private:
    // A dialog that offers `path` and gives the path chosen instead.
    std::optional<std::filesystem::path>
    askPath(std::optional<QString> (UserDialogs::*dialog)(QWidget*, const QString&),
            const std::filesystem::path& path) {
        const QString shown = ShownPath(path);
        const std::optional<QString> chosen = ask<std::optional<QString>>(
            [this, shown, dialog] { return (m_run.m_dialogs.*dialog)(m_run.m_window, shown); },
            std::nullopt);
        if (!chosen)
            return std::nullopt;
        return ToPath(*chosen);
    }

    static batch::OverwriteAnswer FromDialog(UserDialogs::OverwriteAnswer answer) {
        using Answer = UserDialogs::OverwriteAnswer;
        switch (answer) {
        case Answer::Yes:
            return batch::OverwriteAnswer::Yes;
        case Answer::No:
            return batch::OverwriteAnswer::No;
        case Answer::Ignore:
            return batch::OverwriteAnswer::Ignore;
        case Answer::All:
            return batch::OverwriteAnswer::All;
        case Answer::Abort:
            break;
        }
        return batch::OverwriteAnswer::Abort;
    }

    // Runs `question` on the window's thread and waits for its answer; after
    // a stop request, `whenStopped` without asking.
    template <typename T> T ask(std::function<T()> question, T whenStopped) {
        struct Pending {
            std::mutex mutex;
            std::condition_variable_any answered;
            std::optional<T> answer;
        };
        auto pending = std::make_shared<Pending>();
        const std::stop_token stop = m_run.m_stop.get_token();
        // Bound to the run: if it is gone before the window's thread gets
        // here, nothing is asked.
        QMetaObject::invokeMethod(
            &m_run,
            [run = &m_run, pending, question, stop, whenStopped] {
                // What the run has done shows behind the question.
                run->handOver();
                T answer = stop.stop_requested() ? whenStopped : question();
                {
                    const std::lock_guard lock(pending->mutex);
                    pending->answer = std::move(answer);
                }
                pending->answered.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(pending->mutex);
        pending->answered.wait(lock, stop, [&] { return pending->answer.has_value(); });
        return pending->answer ? *pending->answer : whenStopped;
    }

    WindowRun& m_run;
};

WindowRun::WindowRun(UserDialogs& dialogs, QWidget* window, batch::EntryList entries,
                     batch::BatchOptions options, batch::EntryWorkFactory makeWork)
    : WindowRun(dialogs, window, entries.size(), {}, std::move(options), std::move(makeWork)) {
    m_entries = std::move(entries);
}

WindowRun::WindowRun(UserDialogs& dialogs, QWidget* window, std::size_t total,
                     EntryMaker makeEntries, batch::BatchOptions options,
                     batch::EntryWorkFactory makeWork)
    : m_dialogs(dialogs), m_window(window), m_makeEntries(std::move(makeEntries)),
      m_options(std::move(options)), m_makeWork(std::move(makeWork)), m_total(total) {
    m_options.stop = m_stop.get_token();
    m_options.jobs = 1;
    // Often enough that each picture changes as its file is done, to the eye.
    m_handOver.setInterval(25);
    connect(&m_handOver, &QTimer::timeout, this, &WindowRun::handOver);
}

WindowRun::~WindowRun() {
    m_stop.request_stop();
    if (m_worker.joinable())
        m_worker.join();
}

void WindowRun::start() {
    m_handOver.start();
    m_worker = std::thread([this] { work(); });
}

void WindowRun::stop() {
    m_stop.request_stop();
}

WindowRun::Finished WindowRun::takeFinished() {
    const std::lock_guard lock(m_mutex);
    Finished taken;
    taken.swap(m_finished);
    return taken;
}

WindowRun::Progress WindowRun::progress() const {
    const std::lock_guard lock(m_mutex);
    return m_progress;
}

void WindowRun::handOver() {
    // Cleared first: whatever the worker adds from here on comes next time.
    if (m_dirty.exchange(false))
        emit changed();
}

void WindowRun::work() {
    batch::BatchEvents events;
    FileSystemLimits toldLimits; // what file systems refused, said once a run
    events.started = [this](std::size_t index) {
        {
            const std::lock_guard lock(m_mutex);
            m_progress.current = index;
            m_progress.bytesDone = 0;
            m_progress.bytesTotal = 0;
        }
        touch();
    };
    events.fileProgress = [this](std::size_t index, std::uint64_t done, std::uint64_t total) {
        {
            const std::lock_guard lock(m_mutex);
            m_progress.current = index;
            m_progress.bytesDone = done;
            m_progress.bytesTotal = total;
        }
        touch();
    };
    events.finished = [this, &toldLimits](std::size_t index, const batch::Entry& entry) {
        // Only what the window shows, not a copy of the whole entry.
        Done done{index, entry.status};
        // Why it failed, or why it was skipped where the run says (a
        // container with nothing to write).
        if (entry.status == batch::EntryStatus::Failed ||
            entry.status == batch::EntryStatus::Skipped)
            done.message = entry.message;
        for (const std::string& note : entry.notes)
            done.note += (done.note.empty() ? "" : "\n") + note;
        // Said on the first entry of the run that met them.
        if (std::string limits = batch::FileSystemNote(entry.fileSystemLimits, toldLimits);
            !limits.empty())
            done.note += (done.note.empty() ? "" : "\n") + limits;
        for (const auto& [number, status] : entry.sampleFailures)
            done.sampleFailures.push_back("Sample " + std::to_string(number) + ": " +
                                          std::string(StatusMessage(status)));
        if (entry.status == batch::EntryStatus::Converted && m_options.convert.removeSource) {
            // Removed only once its WAVE files were complete: a source that
            // is gone now went with this conversion.
            std::error_code ec;
            done.sourceRemoved =
                !std::filesystem::exists(std::filesystem::symlink_status(entry.source, ec));
        }
        // A container is found again at its folder, whatever became of its
        // single files; a loose sample at the file written or kept.
        if (!entry.folder.empty()) {
            done.wave = entry.folder;
            done.samplesWritten = static_cast<int>(entry.written.size() - entry.instrumentsWritten);
            if (entry.instrumentsWritten != 0)
                done.instrumentsWritten = static_cast<int>(entry.instrumentsWritten);
        } else if (!entry.written.empty()) {
            done.wave = entry.written.back();
        } else if (!entry.kept.empty()) {
            done.wave = entry.kept.back();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_finished.push_back(std::move(done));
            ++m_progress.done;
            m_progress.bytesDone = 0;
            m_progress.bytesTotal = 0;
        }
        touch();
    };

    if (m_makeEntries)
        m_makeEntries(m_entries);
    Questions questions(*this);
    const batch::BatchResult result =
        batch::RunBatch(m_entries, &questions, m_options, events, m_makeWork);
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            if (m_worker.joinable())
                m_worker.join();
            m_handOver.stop();
            m_result = result;
            m_dirty = false;
            emit changed();
            emit finished();
        },
        Qt::QueuedConnection);
}

QString BatchSummary(const RunTally& tally) {
    QString text =
        QStringLiteral("%1 of %2 file(s) converted").arg(tally.converted).arg(tally.total);
    const auto add = [&text](std::size_t count, const char* what) {
        if (count > 0)
            text += QStringLiteral(", %1 ").arg(count) + QLatin1String(what);
    };
    add(tally.failed, "failed");
    add(tally.skipped, "skipped");
    add(tally.sourcesRemoved, "source(s) removed");
    add(tally.leftAlone, "converted before (source removed)");
    if (tally.aborted)
        text += QStringLiteral(", aborted");
    else if (tally.stopped)
        text += QStringLiteral(", stopped");
    return text;
}
