#pragma once

// The batch run shared by the window and the command line: it walks a list of
// entries in order, names each entry's WAVE file, settles what to do about
// targets that exist, converts, and records what became of each entry. It
// knows nothing of Qt or of terminals: questions go through BatchQuestions,
// progress through BatchEvents, and both are called on the thread that called
// RunBatch, so a window can run the engine on a worker thread and answer on
// its own thread while the worker waits.

#include "ConvertSample.h"
#include "ConvertStatus.h"
#include "FileIo.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// What became of an entry. The values match the window's picture indexes.
enum class EntryStatus : int { Pending = 0, Converted = 1, Failed = 2, Skipped = 3 };

// One entry of a run. The caller fills `source` (and `target` where it is not
// the default); the run fills the rest for every entry it reaches and leaves
// an entry it does not reach (after Abort or a stop) as it was.
struct Entry {
    // The file to convert, exactly as the file system names it; never a
    // display text. A failed entry is converted from here again next time.
    std::filesystem::path source;
    // The WAVE file proposed for it; empty means TargetName(source).
    std::filesystem::path target{};
    // When set, the entry fails with this message and nothing is converted
    // (a path that named no file to convert, for example).
    std::string refusal{};

    EntryStatus status = EntryStatus::Pending;
    // Why the entry failed (UTF-8), or empty; for a skipped container that
    // holds no sample with data, "No samples to write".
    std::string message{};
    // The failure's kind when the converter gave it (Ok for the run's own
    // refusals, such as two entries with one target).
    ConvertStatus failure = ConvertStatus::Ok;
    // The files this run wrote for the entry, in order.
    std::vector<std::filesystem::path> written{};
    // How many of them are instruments' SFZ files; the rest are WAVE files.
    std::size_t instrumentsWritten = 0;
    // The targets that existed and were kept (the entry skipped them).
    std::vector<std::filesystem::path> kept{};
    // A container's samples that were not written, by number, with why; any
    // fails the entry, with the first one's message.
    std::vector<std::pair<std::uint32_t, ConvertStatus>> sampleFailures{};
    // The folder a container's WAVE files go in; empty for a loose sample.
    std::filesystem::path folder{};
    // What else the user should know of the files written, one line each:
    // a sample the file holds less of than its header gives ("cut short:
    // 1,024 of 104,000 frames", "sample 3 cut short: ..." in a container).
    std::vector<std::string> notes{};
    // What the file system of a folder the entry wrote in (or removed its
    // source from) refused, and the run did without (FileSystemNote).
    FileSystemLimits fileSystemLimits{};
    // Source bytes read, for a transfer rate; 0 when nothing was converted.
    std::uint64_t bytes = 0;
};

// The answers to "Overwrite existing file ...?".
enum class OverwriteAnswer {
    Yes,    // replace this target
    No,     // ask for another path (BatchQuestions::AskRename); none skips
    Abort,  // end the run here; this entry keeps its earlier status
    Ignore, // skip this target and every later one that exists
    All,    // replace this target and every later one without asking
};

// What to do about a target that exists.
enum class ExistingTargets {
    Ask,       // ask BatchQuestions (the window, --interactive)
    Skip,      // keep it and skip the entry (the command line's default)
    Overwrite, // replace it (--force)
};

// The one question about a container whose WAVE files exist in part or all.
struct ContainerQuestion {
    const std::filesystem::path& source; // the module or instrument
    const std::filesystem::path& folder; // where its WAVE files go
    std::size_t existing;                // of its WAVE files, those that exist
    std::size_t total;                   // its WAVE files
};

// The questions a run may ask. Called on the thread that runs the batch; the
// run waits for each answer.
class BatchQuestions {
public:
    virtual ~BatchQuestions() = default;
    // A container whose WAVE files exist, asked once for the entry: Yes
    // replaces them, No asks for another folder (AskRenameFolder; none
    // skips them), Abort, Ignore and All as for a single file. Nothing (the
    // default) asks about each of its files as about a single file instead.
    virtual std::optional<OverwriteAnswer> AskOverwriteContainer(const ContainerQuestion&) {
        return std::nullopt;
    }
    // After No for a container: the folder to write its files to instead, or
    // nothing to skip the files that exist.
    virtual std::optional<std::filesystem::path> AskRenameFolder(const std::filesystem::path&) {
        return std::nullopt;
    }
    // `target` is a file that exists (not a folder).
    virtual OverwriteAnswer AskOverwrite(const std::filesystem::path& target) = 0;
    // After No: the path to convert to instead, or nothing to skip. The path
    // is used exactly as returned.
    virtual std::optional<std::filesystem::path> AskRename(const std::filesystem::path& target) = 0;
    // The path AskRename gave cannot be used: it is a source of the run, or
    // a target the run plans or wrote (`reason`, UTF-8, names the entry).
    // AskRename is asked again afterwards.
    virtual void RenameRefused(const std::filesystem::path& chosen, const std::string& reason) {
        (void)chosen;
        (void)reason;
    }
};

// What a run reports as it goes. Every member is optional and is called on
// the thread that called RunBatch.
struct BatchEvents {
    // Entry `index` is about to be converted (one job only).
    std::function<void(std::size_t index)> started;
    // Bytes of WAVE output written for entry `index` so far, of `total`, told
    // between chunks of a big file (one job only).
    std::function<void(std::size_t index, std::uint64_t done, std::uint64_t total)> fileProgress;
    // Entry `index` is done; its results are in `entry`. Told in entry order
    // whatever the order the jobs finish in.
    std::function<void(std::size_t index, const Entry& entry)> finished;
    // Entries done (in any order) and the source bytes they read: after each
    // `finished` and every `tick` while jobs run.
    std::function<void(std::size_t done, std::uint64_t bytes)> progress;
    std::chrono::milliseconds tick{100};
};

// The most conversions a run makes at a time: each may hold a named
// temporary file, and the signal handlers that remove them know of a fixed
// number (kMaxNamedTemporaryFiles).
inline constexpr unsigned kMaxJobs = 64;

struct BatchOptions {
    // Remove Old Files and Keep Loops and Names; the run sets `overwrite`
    // and `progress` itself for each conversion.
    ConvertOptions convert{};
    ExistingTargets existing = ExistingTargets::Ask;
    // Conversions at a time, at most kMaxJobs. Asking needs the answers in
    // order, so a run that may ask uses one job whatever this says.
    unsigned jobs = 1;
    // Create a target's missing folders first (the command line's -o); with
    // Remove Old Files they are flushed to the disk before a source goes.
    bool createFolders = false;
    // Ended between entries and between chunks of a big file: the file being
    // written is abandoned (no temporary file left, the old target kept, the
    // source kept) and that entry keeps its earlier status.
    std::stop_token stop{};
    // How targets are compared; empty uses the file system's own rule.
    std::function<bool(const std::filesystem::path& folder)> caseInsensitive{};
};

struct BatchResult {
    std::size_t converted = 0; // entries converted by this run
    std::size_t total = 0;     // entries in the run
    bool aborted = false;      // answered Abort
    bool stopped = false;      // the stop token ended it
};

// ----------------------------------------------------------------------------
// The entry step.
//
// An entry becomes one or more WAVE files. A loose sample file becomes one;
// a container (a module or an instrument) becomes one per sample it holds.
// The run treats each WAVE file of an entry like the single target of a loose
// file: it checks it against the other entries, asks about it when it exists,
// and converts it or skips it. What an entry is made of and how each of its
// files is written is an EntryWork, made by the run's EntryWorkFactory:
//
//   1. Plan(targets) lists the WAVE files, in writing order, for the entry's
//      proposed target (Entry::target or TargetName(source)), at the entry's
//      turn, on the object then used to write them. It may open the source
//      and keep it open until the work is destroyed. A failure fails the
//      entry.
//      Plan may end early with Stopped when the run is stopped (StopWhen);
//      the entry then keeps its earlier status.
//      Before the run, every entry's targets are foreseen on a fresh object
//      (Foresee, by default Plan), to find two entries with one target. A
//      foresight may guess from the source's name where reading the file
//      would cost; targets that the turn's Plan lists and that were not
//      foreseen are checked against every other entry as they are written.
//   2. Write(i, path, options) writes file i to `path` (the planned one, or
//      the one chosen after No). It honours options.overwrite (without it a
//      file that exists gives ConvertStatus::TargetExists and nothing is
//      touched), options.progress (false from it gives Stopped with nothing
//      left behind) and options.removeSource, which the run sets only on the
//      entry's last file and only when every earlier file of the entry was
//      written: the work removes the source after that write, when it is
//      still the file that was read.
//
// Write is called on a job's thread with that job's converter.
class EntryWork {
public:
    virtual ~EntryWork() = default;
    virtual ConvertStatus Plan(std::vector<std::filesystem::path>& targets) = 0;
    virtual ConvertStatus Foresee(std::vector<std::filesystem::path>& targets) {
        return Plan(targets);
    }
    virtual ConvertStatus Write(std::size_t index, const std::filesystem::path& target,
                                const ConvertOptions& options) = 0;
    // Told before Foresee and Plan: `stopped` says whether the run was
    // stopped. A work that reads much to plan (a container's thousands of
    // slots) asks it as it goes and then ends the plan with
    // ConvertStatus::Stopped, so that Stop does not wait for the plan.
    virtual void StopWhen(std::function<bool()> stopped) { (void)stopped; }
    // The run waited for the user (a question) after Plan, before the next
    // Write: what the work read of the source may be stale by now.
    virtual void Waited() {}
    // A container's samples that were not written, by number, with why: the
    // slots that could not be read and a write that failed. Asked after the
    // entry's turn.
    virtual std::vector<std::pair<std::uint32_t, ConvertStatus>> SampleFailures() const {
        return {};
    }
    // The folder a container's files go in; empty for a loose sample.
    virtual std::filesystem::path Folder() const { return {}; }
    // Whether file `index` of the plan is an instrument's SFZ file rather
    // than a WAVE file.
    virtual bool IsInstrument(std::size_t /*index*/) const { return false; }
    // The notes on the files written so far (Entry::notes).
    virtual std::vector<std::string> Notes() const { return {}; }
    // The size of the source as its turn read it, when the work knows it
    // (a source removed after its conversion cannot be measured again).
    virtual std::optional<std::uint64_t> SourceBytes() const { return std::nullopt; }
};

// Makes the work for one entry: `target` is the entry's proposed target.
// Both paths outlive the work made (a work may keep them by reference).
using EntryWorkFactory = std::function<std::unique_ptr<EntryWork>(
    const std::filesystem::path& source, const std::filesystem::path& target,
    SampleConverter& converter)>;

// The work for a loose sample file: one WAVE file, written by
// SampleConverter::Convert.
std::unique_ptr<EntryWork> MakeSampleWork(const std::filesystem::path& source,
                                          const std::filesystem::path& target,
                                          SampleConverter& converter);

// ----------------------------------------------------------------------------

// Converts every entry in order and records each outcome in it.
//
// Overwriting, in order per target: a target that is not a file (absent, or
// a folder) is converted to without a question; after All, or with
// ExistingTargets::Overwrite, every target is replaced; after Ignore, or with
// ExistingTargets::Skip, an existing one is skipped; otherwise the question
// is asked. A target that appears while its file is written counts as
// existing.
//
// Distinct targets: an entry fails, with a message naming the other entry and
// without anything written or removed for it, when one of its targets is a
// target of an earlier entry of the run, or the source of a later entry (not
// yet read). A target that the entry's turn plans and no one foresaw is also
// checked against every entry that may have run or be running. A path chosen
// after No is refused (BatchQuestions::RenameRefused, then AskRename again)
// when it is any source of the run or any other target planned or written in
// it. Targets compare as the file system opens them: the folder with its
// links resolved (before any ".."), the same name, case-insensitively where
// the folder's file system is.
//
// `questions` may be null when options.existing is not Ask.
BatchResult RunBatch(std::vector<Entry>& entries, BatchQuestions* questions,
                     const BatchOptions& options, const BatchEvents& events = {},
                     const EntryWorkFactory& makeWork = MakeSampleWork);

class EntryList;

// The same over a compact list, for long runs: each entry's status is kept in
// the list, and the rest of its outcome is told once, by events.finished, in
// an Entry made for that call (a caller keeps what it needs of it there). A
// refused entry of the list fails with its refusal. Besides the list, the run
// keeps a few integers per entry and per path it checks; paths are made only
// for the entry being foreseen or converted. The run over a vector of entries
// above is this run over a list made from them, each outcome moved back into
// its entry before `finished` is told.
BatchResult RunBatch(EntryList& entries, BatchQuestions* questions, const BatchOptions& options,
                     const BatchEvents& events = {},
                     const EntryWorkFactory& makeWork = MakeSampleWork);

// The run's own refusals; each message is followed by a path.
inline constexpr std::string_view kSameTargetMessage = "Same target as";
inline constexpr std::string_view kTargetIsSourceMessage = "Target is the source of";
inline constexpr std::string_view kFolderUnreadableMessage = "Error reading folder";
// A source left under its hidden name by a removal cut short; the full text
// says the name to give it back.
inline constexpr std::string_view kInterruptedRemovalMessage = "Interrupted removal";
// A container with no sample to write: the entry is skipped with it.
inline constexpr std::string_view kNothingToWriteMessage = "No samples to write";

// Every message an entry of a run can end with (the converter's failures,
// the run's own, and a container's nothing to write), without what follows
// it.
std::vector<std::string_view> FailureMessages();

// The target an entry is proposed: Entry::target, or TargetName(source).
std::filesystem::path ProposedTarget(const Entry& entry);

// The note on a sample written with `held` of the `claimed` frames its
// header gives: "cut short: 1,024 of 104,000 frames"; empty when nothing is
// missing (or the header gives no length).
std::string CutShortNote(std::uint64_t held, std::uint64_t claimed);

// What a front end says of the limits an entry met: "the file system of
// FOLDER cannot rename without replacing or make hard links: files were put
// in place by a look at the name and a rename (see docs/reliability.md)", or
// that it cannot keep modes or owners, or both; each limit once a run: only
// those that `told` does not hold yet, which it then holds. Empty when there
// is nothing new to say.
std::string FileSystemNote(const FileSystemLimits& met, FileSystemLimits& told);

// Whether a file (not a folder) is at `path`: what counts as an existing
// target.
bool TargetExists(const std::filesystem::path& path);

} // namespace batch
