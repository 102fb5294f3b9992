#pragma once

#include "ConvertSample.h"
#include "FileStatus.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

class QWidget;
class UserDialogs;

// One entry of the file list as the batch run sees it.
struct BatchEntry {
    QString text;       // the source path, or a failure message and " - " before it
    FileStatus status;  // left as it was when the run does not reach the entry
    QString wavePath{}; // the file written, when this run converted the entry
};

struct BatchResult {
    int converted = 0; // successful conversions of this run
    int total = 0;     // entries in the list when the run started
    bool aborted = false;
};

// The WAVE path proposed for an entry's text: a trailing ".its" or ".st3"
// (exactly, case-sensitively) becomes ".wav"; any other text gets ".wav".
QString TargetName(const QString& text);

// A path as the file calls of the converter want it, without losing
// characters outside ASCII.
std::filesystem::path ToPath(const QString& path);

// Whether a file that a conversion would replace exists at `path`. A folder
// of that name does not count: converting onto it fails on its own.
bool TargetExists(const QString& path);

// Converts every entry in order, asking `dialogs` what to do about targets
// that exist, and records each outcome in its entry. `progress` is told how
// many entries are done after each one; an entry left by Abort is not done.
// Every conversion gets `options` (Remove Old Files, Keep Loops and Names).
BatchResult RunBatch(std::vector<BatchEntry>& entries, UserDialogs& dialogs, QWidget* parent,
                     const ConvertOptions& options,
                     const std::function<void(int done)>& progress = {});
// The same with Remove Old Files as the only option.
inline BatchResult RunBatch(std::vector<BatchEntry>& entries, UserDialogs& dialogs, QWidget* parent,
                            bool removeSource, const std::function<void(int done)>& progress = {}) {
    return RunBatch(entries, dialogs, parent, ConvertOptions{.removeSource = removeSource},
                    progress);
}

// The status line after a run: "3 of 5 file(s) converted".
QString BatchSummary(const BatchResult& result);
