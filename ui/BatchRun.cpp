/*
 * Runs the entries of the file list through ConvertSample one at a time, in list order. For each
 * entry, RunBatch derives the target with TargetName and checks with TargetExists whether a file
 * is already there. When one is, it asks UserDialogs whether to replace, rename, skip or abort,
 * and two local flags carry the answers "All" and "Ignore" to the rest of the run. ConvertEntry
 * writes each outcome back into its entry, and BatchSummary turns the counts into the status line.
 */
#include "BatchRun.h"

#include "ConvertSample.h"
#include "TargetName.h"
#include "UserDialogs.h"

#include <QFile>

#include <optional>
#include <string_view>
#include <system_error>

QString TargetName(const QString& text) {
    // A view over the string's own UTF-16 units, made without a copy; size() counts units, so both
    // halves of a surrogate pair are kept.
    const std::u16string_view utf16(QStringView(text).utf16(),
                                    static_cast<std::size_t>(text.size()));
    return QString::fromStdU16String(TargetName<char16_t>(utf16));
}

std::filesystem::path ToPath(const QString& path) {
#ifdef _WIN32
    // On Windows the wide string holds any Unicode character, while a narrow string would go
    // through the ANSI code page.
    return std::filesystem::path(path.toStdWString());
#else
    // The bytes the system uses for file names, as Qt's own file calls do.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool TargetExists(const QString& path) {
    // With the error_code overload, a failing lookup gives a status that is not "exists" instead
    // of throwing, so an unreadable target counts as absent.
    std::error_code ec;
    const auto status = std::filesystem::status(ToPath(path), ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

namespace {

// Converts one entry to `target` and records the outcome; true on success.
bool ConvertEntry(BatchEntry& entry, const QString& target, const ConvertOptions& options) {
    if (ConvertSample(ToPath(entry.text), ToPath(target), options)) {
        entry.status = stConverted;
        entry.wavePath = target;
        return true;
    }
    // The entry's text becomes the message and the old text, for example "Error opening output
    // file - /x/kick.its", so it no longer holds only a path.
    entry.text = QString::fromStdString(LastError) + QStringLiteral(" - ") + entry.text;
    entry.status = stFailed;
    return false;
}

} // namespace

BatchResult RunBatch(std::vector<BatchEntry>& entries, UserDialogs& dialogs, QWidget* parent,
                     const ConvertOptions& options, const std::function<void(int done)>& progress) {
    using Answer = UserDialogs::OverwriteAnswer;

    BatchResult result;
    // Fixed when the run starts; every entry up to this count is visited unless Abort ends the
    // run.
    result.total = static_cast<int>(entries.size());
    bool overwriteAll = false;
    bool skipAll = false;

    for (int i = 0; i < result.total; ++i) {
        BatchEntry& entry = entries[static_cast<std::size_t>(i)];
        const QString target = TargetName(entry.text);
        // Where the entry goes; nothing when it is skipped.
        std::optional<QString> destination;
        // A copy for each entry, so the overwrite flag chosen for one entry does not carry over to
        // the next.
        ConvertOptions entryOptions = options;

        // Once All has been answered, the existence check is skipped. A target that was free is
        // converted with overwrite off unless All came earlier.
        if (overwriteAll || !TargetExists(target)) {
            destination = target;
            entryOptions.overwrite = overwriteAll;
        } else if (!skipAll) {
            // Every answer that converts agreed to replace (the rename dialog
            // asks itself before it returns an existing file).
            entryOptions.overwrite = true;
            switch (dialogs.AskOverwrite(parent, target)) {
            case Answer::Abort:
                // Returns at once: this entry and every later one keep their status, and progress
                // is not called for this entry.
                result.aborted = true;
                return result;
            case Answer::Ignore:
                skipAll = true;
                break;
            case Answer::No:
                // When AskRename returns no value, destination stays empty and the entry is
                // skipped below.
                destination = dialogs.AskRename(parent, target);
                break;
            case Answer::All:
                overwriteAll = true;
                destination = target;
                break;
            case Answer::Yes:
                destination = target;
                break;
            }
        }

        // Example: with three entries, where the second is answered No and the rename gives
        // nothing, the first and third are converted and the second becomes stSkipped, giving "2
        // of 3".
        if (!destination)
            entry.status = stSkipped;
        else if (ConvertEntry(entry, *destination, entryOptions))
            ++result.converted;

        // Called after every entry that was handled, whether it was skipped, failed or converted.
        if (progress)
            progress(i + 1);
    }
    return result;
}

QString BatchSummary(const BatchResult& result) {
    // For converted 3 and total 5 this gives "3 of 5 file(s) converted".
    return QStringLiteral("%1 of %2 file(s) converted").arg(result.converted).arg(result.total);
}
