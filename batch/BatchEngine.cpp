#include "BatchEngine.h"

#include "EntryList.h"

#include "FileIo.h"
#include "OverwritePolicy.h"
#include "PathText.h"
#include "SampleWork.h"
#include "TargetKeys.h"
#include "TargetName.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

namespace fs = std::filesystem;

namespace batch {

namespace {

// Entries, names and claims are numbered in 32 bits; this is none of them.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Who plans to write which target and who reads which source, so that an
// entry's target can be checked against every other entry of the run.
//
// Each path met is a claim: its key's folder (worked out once per folder)
// and its name, which is not copied where the list holds it (an entry's
// source, a loose sample's target) and is kept in one arena otherwise (a
// container's targets, paths planned at a turn or chosen). Claims are found
// through a table of their keys' hashes; a hash that matches is confirmed by
// comparing the keys themselves, so a collision joins no two paths.
class Claims {
public:
    using Native = fs::path::string_type;
    using NameView = TargetKeys::KeyView;

    // Foresees every entry's targets; a stop request ends that early (the
    // run then converts nothing).
    Claims(const EntryList& list, const EntryWorkFactory& makeWork,
           TargetKeys::CaseProbe caseInsensitive, const std::stop_token& stop)
        : m_keys(std::move(caseInsensitive)), m_list(list) {
        const std::size_t count = list.size();
        if (count >= kNone)
            throw std::length_error("too many entries");
        m_sourceClaims.assign(count, kNone);
        m_nextReader.assign(count, kNone);
        m_turns.assign(count, TurnState::Waiting);
        m_targetIsListed.assign(count, false);
        m_listFolders.assign(list.FolderCount(), kNone);
        m_targetStarts.reserve(count + 1);
        m_targetStarts.push_back(0);
        m_claims.reserve(2 * count);
        Grow(4 * count);

        SampleConverter planner;       // plans read headers at most; it is never written with
        std::vector<fs::path> targets; // its room is used again for each entry
        for (std::uint32_t i = 0; i < count; ++i) {
            if (stop.stop_requested())
                break;
            const ClaimId source = ListedClaim(i, list.SourceFolder(i), list.SourceName(i),
                                               From::Source, [&] { return list.Source(i); });
            m_sourceClaims[i] = source;
            AddReader(source, i);
            if (list.Refusal(i) == nullptr)
                Foresee(i, makeWork, planner, targets, stop);
            m_targetStarts.push_back(static_cast<std::uint32_t>(m_targetClaims.size()));
        }
        m_targetStarts.resize(count + 1, m_targetStarts.back());
    }

    // Entry `index`'s turn begins and ends: once it ended, its source is
    // read no more.
    void TurnStarted(std::size_t index) {
        const std::lock_guard lock(m_mutex);
        m_turns[index] = TurnState::Running;
    }
    void TurnEnded(std::size_t index) {
        const std::lock_guard lock(m_mutex);
        m_turns[index] = TurnState::Ended;
    }

    // Why entry `index` must not write `target`, its file `which` as its
    // turn planned it; empty when nothing is in the way. A target that was
    // not foreseen (a guess from the name was wrong, or the source changed
    // since) was not kept apart from other entries when they were spread
    // over the jobs: it is checked against every entry that may have run or
    // be running, and then claimed, so that a later entry that foresaw it
    // gives way.
    std::string PlannedConflict(std::size_t index, std::size_t which, const fs::path& target) {
        const std::lock_guard lock(m_mutex);
        const std::uint32_t begin = m_targetStarts[index], end = m_targetStarts[index + 1];
        // The listed target, as foreseen, is recognised by its spelling.
        const bool listed = which == 0 && m_targetIsListed[index] &&
                            target.native() == m_list.TargetSpelling(index);
        const ClaimId claim = listed ? m_targetClaims[begin] : PathClaim(target.native());
        const bool foreseen = which < end - begin && m_targetClaims[begin + which] == claim;
        std::string conflict = Conflict(index, claim, foreseen ? How::Foreseen : How::Unforeseen);
        if (conflict.empty() && m_claims[claim].written == kNone) // the entry writes it now
            m_claims[claim].written = static_cast<std::uint32_t>(index);
        return conflict;
    }

    // The same for a path chosen by the user instead of `planned`: refused
    // when it is any source of the run, a target any entry foresaw or
    // claimed, or one of `later`, the files the entry has still to write;
    // `planned` itself may be chosen again.
    std::string ChosenConflict(std::size_t index, const fs::path& target, const fs::path& planned,
                               std::span<const fs::path> later) {
        const std::lock_guard lock(m_mutex);
        const TargetKeys::Located chosen = m_keys.Locate(target.native());
        if (Same(chosen, m_keys.Locate(planned.native())))
            return Conflict(index, Find(chosen.folder, chosen.name), How::Foreseen);
        for (const fs::path& other : later)
            if (Same(chosen, m_keys.Locate(other.native())))
                return std::string(kSameTargetMessage) + " " + PathToUtf8(m_list.Source(index));
        return Conflict(index, Find(chosen.folder, chosen.name), How::Chosen);
    }

    // Notes that entry `index` wrote `target`, a path the user chose.
    void Written(std::size_t index, const fs::path& target) {
        const std::lock_guard lock(m_mutex);
        Claim& claim = m_claims[PathClaim(target.native())];
        if (claim.written == kNone)
            claim.written = static_cast<std::uint32_t>(index);
    }

    // The entries in chains that may run side by side: entries that touch
    // one path (a target or a source) share a chain.
    Chains ChainsOfEntries() const {
        std::vector<std::uint32_t> paths, starts;
        paths.reserve(m_targetClaims.size() + m_sourceClaims.size());
        starts.reserve(m_sourceClaims.size() + 1);
        starts.push_back(0);
        for (std::size_t i = 0; i < m_sourceClaims.size(); ++i) {
            paths.insert(paths.end(), m_targetClaims.begin() + m_targetStarts[i],
                         m_targetClaims.begin() + m_targetStarts[i + 1]);
            if (m_sourceClaims[i] != kNone)
                paths.push_back(m_sourceClaims[i]);
            starts.push_back(static_cast<std::uint32_t>(paths.size()));
        }
        return ChainByPathIds(paths, starts, m_claims.size());
    }

private:
    using ClaimId = std::uint32_t;
    enum class TurnState : std::uint8_t { Waiting, Running, Ended };
    // How a target came to be checked: foreseen before the run (kept apart
    // from the other entries' targets by the chains), planned only at the
    // entry's turn, or chosen by the user.
    enum class How { Foreseen, Unforeseen, Chosen };
    // Where a claim's name is: the list's source name or target name of
    // entry `from`, or m_names at m_stored[from].
    enum class From : std::uint8_t { Source, Target, Stored };
    struct Claim {
        std::uint64_t hash;
        TargetKeys::FolderId folder;
        std::uint32_t from;
        std::uint32_t writer = kNone;     // first entry to foresee it as a target
        std::uint32_t written = kNone;    // the entry whose turn claimed it
        std::uint32_t lastReader = kNone; // of the entries that read it as their source
        From kind;
    };
    struct StoredName {
        std::uint64_t at;
        std::uint32_t length;
    };

    void Foresee(std::uint32_t i, const EntryWorkFactory& makeWork, SampleConverter& planner,
                 std::vector<fs::path>& targets, const std::stop_token& stop) {
        const fs::path source = m_list.Source(i), target = m_list.Target(i);
        const auto work = makeWork(source, target, planner);
        work->StopWhen([&stop] { return stop.stop_requested(); });
        if (work->Foresee(targets) != ConvertStatus::Ok)
            return; // the entry fails at its turn, or a stop ends the loop
        const std::uint32_t first = static_cast<std::uint32_t>(m_targetClaims.size());
        if (targets.size() == 1 && targets.front().native() == target.native()) {
            // A loose sample's target: its name is the list's.
            const EntryList::FolderId folder = m_list.TargetFolder(i) == EntryList::kNoFolder
                                                   ? m_list.SourceFolder(i)
                                                   : m_list.TargetFolder(i);
            const Native name = m_list.TargetFileName(i);
            m_targetClaims.push_back(
                ListedClaim(i, folder, name, From::Target, [&] { return target; }));
            m_targetIsListed[i] = true;
        } else {
            for (const fs::path& path : targets)
                m_targetClaims.push_back(PathClaim(path.native()));
        }
        for (std::size_t t = first; t < m_targetClaims.size(); ++t)
            if (Claim& claim = m_claims[m_targetClaims[t]]; claim.writer == kNone)
                claim.writer = i; // the first entry keeps it
    }

    // The claim of a path the list holds for entry `i` as `name` in its
    // folder `folder`; a name that is not plain is worked out from the
    // whole path, `spelled()`.
    template <typename Spelled>
    ClaimId ListedClaim(std::uint32_t i, EntryList::FolderId folder, NameView name, From kind,
                        const Spelled& spelled) {
        if (!TargetKeys::IsPlainName(name))
            return PathClaim(spelled().native());
        std::uint32_t& keyFolder = m_listFolders[folder];
        if (keyFolder == kNone)
            keyFolder = m_keys.FolderOf(m_list.FolderSpelling(folder));
        const std::uint64_t hash = m_keys.Hash(keyFolder, name);
        const auto [claim, bucket] = Find(keyFolder, name, hash);
        if (claim != kNone)
            return claim;
        return Add(bucket, {.hash = hash, .folder = keyFolder, .from = i, .kind = kind});
    }

    // The claim of any path, made when it is new.
    ClaimId PathClaim(NameView path) {
        TargetKeys::Located located = m_keys.Locate(path);
        const std::uint64_t hash = m_keys.Hash(located.folder, located.name);
        const auto [claim, bucket] = Find(located.folder, located.name, hash);
        if (claim != kNone)
            return claim;
        if (located.name.size() > std::numeric_limits<std::uint32_t>::max() ||
            m_stored.size() >= kNone)
            throw std::length_error("too many names");
        m_stored.push_back({m_names.size(), static_cast<std::uint32_t>(located.name.size())});
        m_names += located.name;
        return Add(bucket, {.hash = hash,
                            .folder = located.folder,
                            .from = static_cast<std::uint32_t>(m_stored.size() - 1),
                            .kind = From::Stored});
    }

    // The claim of `name` in `folder` when there is one, and where in the
    // table it goes when there is not.
    std::pair<ClaimId, std::size_t> Find(TargetKeys::FolderId folder, NameView name,
                                         std::uint64_t hash) const {
        const std::size_t mask = m_table.size() - 1;
        Native room;
        for (std::size_t bucket = static_cast<std::size_t>(hash) & mask;;
             bucket = (bucket + 1) & mask) {
            const ClaimId at = m_table[bucket];
            if (at == kNone)
                return {kNone, bucket};
            const Claim& claim = m_claims[at];
            if (claim.hash == hash && claim.folder == folder &&
                m_keys.SameName(folder, name, NameOf(claim, room)))
                return {at, bucket};
        }
    }
    ClaimId Find(TargetKeys::FolderId folder, NameView name) const {
        return Find(folder, name, m_keys.Hash(folder, name)).first;
    }

    ClaimId Add(std::size_t bucket, const Claim& claim) {
        if (m_claims.size() >= kNone - 1)
            throw std::length_error("too many paths");
        const auto id = static_cast<ClaimId>(m_claims.size());
        m_claims.push_back(claim);
        m_table[bucket] = id;
        if (2 * m_claims.size() > m_table.size()) // at most half full
            Grow(4 * m_claims.size());
        return id;
    }

    // Makes room for `buckets` (rounded up to a power of two) and places
    // every claim again.
    void Grow(std::size_t buckets) {
        std::size_t size = 16;
        while (size < buckets)
            size *= 2;
        m_table.assign(size, kNone);
        const std::size_t mask = size - 1;
        for (ClaimId id = 0; id < m_claims.size(); ++id) {
            std::size_t bucket = static_cast<std::size_t>(m_claims[id].hash) & mask;
            while (m_table[bucket] != kNone)
                bucket = (bucket + 1) & mask;
            m_table[bucket] = id;
        }
    }

    NameView NameOf(const Claim& claim, Native& room) const {
        switch (claim.kind) {
        case From::Source:
            return m_list.SourceName(claim.from);
        case From::Target:
            room = m_list.TargetFileName(claim.from);
            return room;
        case From::Stored:
            break;
        }
        const StoredName& stored = m_stored[claim.from];
        return NameView(m_names).substr(static_cast<std::size_t>(stored.at), stored.length);
    }

    bool Same(const TargetKeys::Located& a, const TargetKeys::Located& b) const {
        return a.folder == b.folder && m_keys.SameName(a.folder, a.name, b.name);
    }

    // The readers of a claim form a ring through m_nextReader, entered at
    // the last one, so that they are walked in entry order.
    void AddReader(ClaimId id, std::uint32_t reader) {
        std::uint32_t& last = m_claims[id].lastReader;
        if (last == kNone) {
            m_nextReader[reader] = reader;
        } else {
            m_nextReader[reader] = m_nextReader[last];
            m_nextReader[last] = reader;
        }
        last = reader;
    }

    std::string Conflict(std::size_t index, ClaimId id, How how) const {
        if (id == kNone) // a path no entry has anything to do with
            return {};
        const Claim& claim = m_claims[id];
        // Another entry writes there: the earlier one of the two keeps it,
        // unless the later one has claimed it already (below).
        if (claim.writer != kNone && (how == How::Chosen || claim.writer < index))
            return std::string(kSameTargetMessage) + " " + PathToUtf8(m_list.Source(claim.writer));
        // A target an entry's turn has claimed: it writes there.
        if (claim.written != kNone && (claim.written != index || how == How::Chosen))
            return std::string(kSameTargetMessage) + " " + PathToUtf8(m_list.Source(claim.written));
        // A source that an entry has still to read: a later one's, or, where
        // entries run side by side, one that has not ended; a chosen path is
        // never any source of the run.
        if (claim.lastReader != kNone) {
            std::uint32_t reader = m_nextReader[claim.lastReader];
            for (;;) {
                if (reader > index || how == How::Chosen ||
                    (how == How::Unforeseen && reader != index &&
                     m_turns[reader] != TurnState::Ended))
                    return std::string(kTargetIsSourceMessage) + " " +
                           PathToUtf8(m_list.Source(reader));
                if (reader == claim.lastReader)
                    break;
                reader = m_nextReader[reader];
            }
        }
        return {};
    }

    std::mutex m_mutex; // jobs side by side share the keys and the claims
    TargetKeys m_keys;
    const EntryList& m_list;
    std::vector<std::uint32_t> m_listFolders; // the key folder of each list folder, once known
    std::vector<Claim> m_claims;
    std::vector<ClaimId> m_table; // open addressing by hash; kNone is free
    std::vector<StoredName> m_stored;
    Native m_names; // names the list does not hold, one after the other
    // Per entry: its source's claim, its foreseen targets' claims (from
    // m_targetStarts[i] to m_targetStarts[i + 1]), whether they are just the
    // list's target, the next reader of its source, and its turn.
    std::vector<ClaimId> m_sourceClaims;
    std::vector<ClaimId> m_targetClaims;
    std::vector<std::uint32_t> m_targetStarts;
    std::vector<bool> m_targetIsListed;
    std::vector<std::uint32_t> m_nextReader;
    std::vector<TurnState> m_turns;
};

// Creates `folder` and the missing folders above it; true when it made
// `folder`. With `durable` each new folder's entry is flushed, so that a
// source removed later cannot outlive the only copy's folder after a crash.
bool CreateFolders(const fs::path& folder, bool durable) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path at = folder; !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    if (missing.empty())
        return false;
    fs::create_directories(folder, ec); // a failure shows when the file is written
    if (ec)
        return false;
    if (durable) {
        for (const fs::path& created : missing) {
            SyncFolder(created);
            const fs::path parent = created.parent_path();
            SyncFolder(parent.empty() ? fs::path(".") : parent);
        }
    }
    return true;
}

// The folders of a run's targets, made where they are missing (the command
// line's -o): each folder is looked at once per run, not once per file.
class TargetFolders {
public:
    // Makes the folder of `target` if it is missing; true when this run
    // made it, so that it holds only what this run puts there.
    bool Make(const fs::path& target, bool durable) {
        if (!target.has_parent_path())
            return false;
        const std::lock_guard lock(m_mutex);
        // Looked up by the spelling's start, without a path made for it.
        const auto& spelled = target.native();
        const std::basic_string_view<fs::path::value_type> start(
            spelled.data(), spelled.size() - target.filename().native().size());
        if (const auto it = m_known.find(start); it != m_known.end())
            return it->second;
        const bool made = CreateFolders(target.parent_path(), durable);
        m_known.emplace(start, made);
        return made;
    }

private:
    std::mutex m_mutex; // jobs side by side share it
    std::map<fs::path::string_type, bool, std::less<>> m_known;
};

std::uint64_t SourceBytes(const fs::path& source) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(source, ec);
    return ec ? 0 : size;
}

// What a turn fills in of an entry.
struct EntryOutcome {
    EntryStatus status;
    std::string message;
    ConvertStatus failure;
    std::vector<fs::path> written, kept;
    std::size_t instrumentsWritten;
    std::vector<std::pair<std::uint32_t, ConvertStatus>> sampleFailures;
    fs::path folder;
    std::uint64_t bytes;
    std::vector<std::string> notes;
    FileSystemLimits fileSystemLimits;
};

EntryOutcome TakeOutcome(Entry& entry) {
    return {entry.status,
            std::move(entry.message),
            entry.failure,
            std::move(entry.written),
            std::move(entry.kept),
            entry.instrumentsWritten,
            std::move(entry.sampleFailures),
            std::move(entry.folder),
            entry.bytes,
            std::move(entry.notes),
            std::move(entry.fileSystemLimits)};
}

void PutOutcome(Entry& entry, EntryOutcome&& outcome) {
    entry.status = outcome.status;
    entry.message = std::move(outcome.message);
    entry.failure = outcome.failure;
    entry.written = std::move(outcome.written);
    entry.kept = std::move(outcome.kept);
    entry.instrumentsWritten = outcome.instrumentsWritten;
    entry.sampleFailures = std::move(outcome.sampleFailures);
    entry.folder = std::move(outcome.folder);
    entry.bytes = outcome.bytes;
    entry.notes = std::move(outcome.notes);
    entry.fileSystemLimits = std::move(outcome.fileSystemLimits);
}

// How an entry's turn ended.
enum class Turn { Done, Aborted, Stopped };

// The target an entry is proposed, without a copy where it has one of its
// own; otherwise made in `made`.
const fs::path& ProposedTargetOf(const Entry& entry, fs::path& made) {
    if (!entry.target.empty())
        return entry.target;
    made = ProposedTarget(entry);
    return made;
}

// Hands a finished entry over, in entry order: the run's caller may take
// what it needs of it.
using HandOver = std::function<void(std::size_t index, Entry& entry)>;

// Runs one entry's turn. Everything the turn learns goes into `result`; the
// caller keeps what the entry had before (its EntryOutcome, or a copy of the
// entry), so that an entry left by Abort or a stop stays as it was.
class EntryRunner {
public:
    EntryRunner(const BatchOptions& options, BatchQuestions* questions, Claims& claims,
                const EntryWorkFactory& makeWork)
        : m_options(options), m_questions(questions), m_claims(claims), m_makeWork(makeWork),
          m_policy(options.existing) {}

    Turn Run(std::size_t index, Entry& result, SampleConverter& converter,
             const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
        m_claims.TurnStarted(index);
        const Turn turn = RunTurn(index, result, converter, progress);
        m_claims.TurnEnded(index);
        return turn;
    }

private:
    using Action = OverwritePolicy::Action;

    Turn RunTurn(std::size_t index, Entry& result, SampleConverter& converter,
                 const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
        result.status = EntryStatus::Pending; // what it had comes back if the turn does not end
        result.message.clear();
        result.failure = ConvertStatus::Ok;
        result.written.clear();
        result.kept.clear();
        result.instrumentsWritten = 0;
        result.sampleFailures.clear();
        result.folder.clear();
        result.bytes = 0;
        result.notes.clear();
        result.fileSystemLimits = {};
        TakeFileSystemLimits(); // what this thread met before is no part of the entry
        if (!result.refusal.empty())
            return Fail(result, result.refusal);

        fs::path proposed;
        const auto work = m_makeWork(result.source, ProposedTargetOf(result, proposed), converter);
        std::vector<fs::path> targets;
        work->StopWhen([this] { return m_options.stop.stop_requested(); });
        if (const ConvertStatus status = work->Plan(targets); status == ConvertStatus::Stopped)
            return Turn::Stopped;
        else if (status != ConvertStatus::Ok)
            return Fail(result, status);
        result.folder = work->Folder();
        m_entryAction.reset();
        if (!result.folder.empty()) {
            if (const std::optional<Turn> turn = SettleContainer(index, result, targets))
                return *turn;
        }

        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (m_options.stop.stop_requested())
                return Turn::Stopped;
            if (std::string conflict = m_claims.PlannedConflict(index, i, targets[i]);
                !conflict.empty())
                return Fail(result, conflict);
            const Turn turn = WriteTarget(index, result, *work, i, std::move(targets[i]),
                                          std::span(targets).subspan(i + 1), progress);
            if (turn == Turn::Done) {
                result.sampleFailures = work->SampleFailures();
                result.notes = work->Notes();
            }
            if (turn != Turn::Done || result.status == EntryStatus::Failed)
                return turn;
        }
        result.sampleFailures = work->SampleFailures();
        result.notes = work->Notes();
        if (!result.sampleFailures.empty())
            return Fail(result, result.sampleFailures.front().second);
        result.status = result.written.empty() ? EntryStatus::Skipped : EntryStatus::Converted;
        if (targets.empty() && !result.folder.empty())
            result.message = kNothingToWriteMessage; // a container of empty slots, say
        if (!result.written.empty()) {
            const std::optional<std::uint64_t> bytes = work->SourceBytes();
            result.bytes = bytes ? *bytes : SourceBytes(result.source);
        }
        return Turn::Done;
    }

    // Asks once about a container whose WAVE files exist, where the
    // questions allow it, and settles what becomes of those files: replaced
    // or kept (m_entryAction), or all of them written to another folder
    // (`targets` changed). A turn when the entry ends here.
    std::optional<Turn> SettleContainer(std::size_t index, Entry& result,
                                        std::vector<fs::path>& targets) {
        if (!m_questions)
            return std::nullopt;
        fs::path folder = result.folder;
        for (;;) {
            if (!m_policy.MayAsk())
                return std::nullopt;
            const auto existing = static_cast<std::size_t>(
                std::count_if(targets.begin(), targets.end(),
                              [](const fs::path& target) { return TargetExists(target); }));
            if (existing == 0)
                return std::nullopt;
            const std::optional<OverwriteAnswer> answer = m_questions->AskOverwriteContainer(
                {result.source, folder, existing, targets.size()});
            if (!answer)
                return std::nullopt; // each file is asked about
            m_waited = true;
            const Action action = m_policy.Decide(true, [&] { return *answer; });
            switch (action) {
            case Action::Abort:
                return Turn::Aborted;
            case Action::Overwrite:
                m_entryAction = answer == OverwriteAnswer::All ? std::nullopt
                                                               : std::optional(Action::Overwrite);
                return std::nullopt;
            case Action::Skip:
                return std::nullopt; // Ignore: the policy skips them from here on
            case Action::Convert:
                return std::nullopt;
            case Action::Rename:
                break;
            }
            // The files keep their names in the folder chosen, which no
            // entry planned; they are checked as any chosen path is, and a
            // folder where one of them may not go is refused and asked again.
            std::optional<fs::path> other;
            std::vector<fs::path> moved;
            while ((other = m_questions->AskRenameFolder(folder))) {
                moved = targets;
                std::string conflict;
                for (std::size_t i = 0; i < moved.size() && conflict.empty(); ++i) {
                    moved[i] = *other / targets[i].filename();
                    conflict = m_claims.ChosenConflict(index, moved[i], targets[i],
                                                       std::span(targets).subspan(i + 1));
                    if (!conflict.empty())
                        m_questions->RenameRefused(moved[i], conflict);
                }
                if (conflict.empty())
                    break;
            }
            if (!other) {
                m_entryAction = Action::Skip;
                return std::nullopt;
            }
            folder = std::move(*other);
            targets = std::move(moved);
            result.folder = folder;
        }
    }

    // Writes the entry's file `which` to `target`; `later` are the files the
    // entry writes after it.
    Turn WriteTarget(std::size_t index, Entry& result, EntryWork& work, std::size_t which,
                     fs::path target, std::span<const fs::path> later,
                     const std::function<bool(std::uint64_t, std::uint64_t)>& progress) {
        const bool last = later.empty();
        const fs::path planned = target;
        // The target is looked at here only when the answer may depend on
        // it; otherwise the converter finds a file there before it writes.
        bool exists = false;
        bool absent = false; // looked at and found free
        if (m_policy.MayAsk()) {
            std::error_code ec;
            const auto status = fs::status(target, ec);
            exists = fs::exists(status) && !fs::is_directory(status);
            absent = status.type() == fs::file_type::not_found;
        }
        bool chosen = false; // a path the user gave, which no entry planned
        bool waited = false; // for an answer
        waited = std::exchange(m_waited, false);
        for (;;) {
            // A container's answer holds for each of its files that exists.
            Action action = m_entryAction && exists ? *m_entryAction : m_policy.Decide(exists, [&] {
                waited = m_questions != nullptr;
                return m_questions ? m_questions->AskOverwrite(target) : OverwriteAnswer::Abort;
            });
            if (action == Action::Abort)
                return Turn::Aborted;
            if (action == Action::Rename) {
                // A path that is a source of the run or a target of it is
                // refused, and the question is asked again.
                std::optional<fs::path> other;
                while (m_questions && (other = m_questions->AskRename(target))) {
                    std::string conflict = m_claims.ChosenConflict(index, *other, planned, later);
                    if (conflict.empty())
                        break;
                    m_questions->RenameRefused(*other, conflict);
                }
                if (!other) {
                    action = Action::Skip;
                } else {
                    target = std::move(*other);
                    chosen = true;
                    absent = false;
                    // The rename dialog confirmed replacing a file there.
                    action = Action::Overwrite;
                }
            }
            if (action == Action::Skip) {
                result.kept.push_back(target);
                return Turn::Done;
            }

            ConvertOptions convert = m_options.convert;
            convert.overwrite = action == Action::Overwrite;
            // The source goes only with the entry's last file, and only when
            // every file before it was written.
            convert.removeSource = m_options.convert.removeSource && last && result.kept.empty();
            convert.progress = std::cref(progress); // outlives the write; no copy of it
            const bool madeFolder =
                m_options.createFolders && m_folders.Make(target, m_options.convert.removeSource);
            convert.targetAbsent = action == Action::Convert && (absent || madeFolder);
            if (std::exchange(waited, false))
                work.Waited();
            const ConvertStatus status = work.Write(which, target, convert);
            result.fileSystemLimits.Add(TakeFileSystemLimits());
            if (status == ConvertStatus::Stopped)
                return Turn::Stopped;
            if (status == ConvertStatus::TargetExists && !exists) {
                // Something appeared since the look. A file is decided
                // again as any file that exists; a folder is no target.
                if (!TargetExists(target))
                    return Fail(result, ConvertStatus::ErrorOpeningOutput);
                exists = true;
                absent = false;
                continue;
            }
            if (status != ConvertStatus::Ok)
                return Fail(result, status);
            if (chosen) // planned targets are checked against each other already
                m_claims.Written(index, target);
            if (work.IsInstrument(which))
                ++result.instrumentsWritten;
            result.written.push_back(std::move(target));
            return Turn::Done;
        }
    }

    static Turn Fail(Entry& result, ConvertStatus status) {
        result.failure = status;
        return Fail(result, std::string(StatusMessage(status)));
    }
    static Turn Fail(Entry& result, std::string message) {
        result.status = EntryStatus::Failed;
        result.message = std::move(message);
        return Turn::Done;
    }

    const BatchOptions& m_options;
    BatchQuestions* m_questions;
    Claims& m_claims;
    const EntryWorkFactory& m_makeWork;
    OverwritePolicy m_policy;
    TargetFolders m_folders;
    // What the container question settled for the entry's existing files.
    std::optional<Action> m_entryAction;
    // The user was asked about the entry before its first write.
    bool m_waited = false;
};

BatchResult RunInOrder(EntryList& list, EntryRunner& runner, const BatchOptions& options,
                       const BatchEvents& events, const HandOver& handOver) {
    BatchResult result;
    result.total = list.size();
    SampleConverter converter;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (options.stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        if (events.started)
            events.started(i);
        const auto progress = [&](std::uint64_t done, std::uint64_t total) {
            if (events.fileProgress)
                events.fileProgress(i, done, total);
            return !options.stop.stop_requested();
        };
        // An entry left by Abort or a stop keeps what it had: the turn's
        // own entry is dropped.
        Entry entry = list.MakeEntry(i);
        const Turn turn = runner.Run(i, entry, converter, progress);
        if (turn != Turn::Done) {
            (turn == Turn::Aborted ? result.aborted : result.stopped) = true;
            break;
        }
        list.SetStatus(i, entry.status);
        if (entry.status == EntryStatus::Converted)
            ++result.converted;
        bytes += entry.bytes;
        handOver(i, entry);
        if (events.progress)
            events.progress(i + 1, bytes);
    }
    return result;
}

// Entries side by side: each chain of entries that share a path runs in
// order on one worker; results are handed over in entry order here, and
// only those finished ahead of their turn to be handed over are held.
BatchResult RunSideBySide(EntryList& list, EntryRunner& runner, Claims& claims,
                          const BatchOptions& options, const BatchEvents& events,
                          const HandOver& handOver) {
    enum class Slot : std::uint8_t { Waiting, Done, Left };
    const Chains chains = claims.ChainsOfEntries();
    std::vector<Slot> slots(list.size(), Slot::Waiting);
    std::unordered_map<std::size_t, Entry> ready; // done, not handed over yet
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t doneCount = 0;
    std::uint64_t doneBytes = 0;
    std::atomic<std::size_t> nextChain{0};

    auto worker = [&] {
        SampleConverter converter;
        const auto progress = [&](std::uint64_t, std::uint64_t) {
            return !options.stop.stop_requested();
        };
        for (std::size_t c = nextChain++; c < chains.size(); c = nextChain++) {
            bool left = false;
            for (std::uint32_t at = chains.chainStarts[c]; at < chains.chainStarts[c + 1]; ++at) {
                const std::size_t i = chains.items[at];
                // Once stopped, the rest of the chain is left as it was.
                Entry entry;
                if (!left && !options.stop.stop_requested()) {
                    entry = list.MakeEntry(i);
                    left = runner.Run(i, entry, converter, progress) != Turn::Done;
                } else {
                    left = true;
                }
                {
                    const std::lock_guard lock(mutex);
                    slots[i] = left ? Slot::Left : Slot::Done;
                    if (!left) {
                        ++doneCount;
                        doneBytes += entry.bytes;
                        ready.emplace(i, std::move(entry));
                    }
                }
                changed.notify_one();
            }
        }
    };

    static_assert(kMaxJobs + 1 < kMaxNamedTemporaryFiles, "a handler must know every file");
    const std::size_t threadCount = std::clamp<std::size_t>(
        options.jobs, 1, std::clamp<std::size_t>(chains.size(), 1, kMaxJobs));
    BatchResult result;
    result.total = list.size();
    {
        std::vector<std::jthread> threads;
        threads.reserve(threadCount);
        for (std::size_t i = 0; i < threadCount; ++i)
            threads.emplace_back(worker);

        for (std::size_t next = 0; next < list.size(); ++next) {
            std::unique_lock lock(mutex);
            while (slots[next] == Slot::Waiting) {
                if (changed.wait_for(lock, events.tick) == std::cv_status::timeout &&
                    events.progress) {
                    const std::size_t done = doneCount;
                    const std::uint64_t bytes = doneBytes;
                    lock.unlock();
                    events.progress(done, bytes);
                    lock.lock();
                }
            }
            const bool done = slots[next] == Slot::Done;
            const std::size_t doneNow = doneCount;
            const std::uint64_t bytesNow = doneBytes;
            Entry entry;
            if (done) {
                auto node = ready.extract(next);
                entry = std::move(node.mapped());
            }
            lock.unlock();
            if (!done) {
                result.stopped = true;
                continue;
            }
            list.SetStatus(next, entry.status);
            if (entry.status == EntryStatus::Converted)
                ++result.converted;
            handOver(next, entry);
            if (events.progress)
                events.progress(doneNow, bytesNow);
        }
    }
    return result;
}

BatchResult RunList(EntryList& list, BatchQuestions* questions, const BatchOptions& options,
                    const BatchEvents& events, const EntryWorkFactory& makeWork,
                    const HandOver& handOver) {
    Claims claims(list, makeWork, options.caseInsensitive, options.stop);
    EntryRunner runner(options, questions, claims, makeWork);
    if (options.jobs <= 1 || options.existing == ExistingTargets::Ask)
        return RunInOrder(list, runner, options, events, handOver);
    return RunSideBySide(list, runner, claims, options, events, handOver);
}

} // namespace

std::unique_ptr<EntryWork> MakeSampleWork(const fs::path& source, const fs::path& target,
                                          SampleConverter& converter) {
    return std::make_unique<SampleWork>(source, target, converter);
}

fs::path ProposedTarget(const Entry& entry) {
    if (!entry.target.empty())
        return entry.target;
    return fs::path(TargetName<fs::path::value_type>(entry.source.native()));
}

std::vector<std::string_view> FailureMessages() {
    std::vector<std::string_view> messages;
    // Every status that has a message of its own, but success and a stop,
    // which fails nothing: a stopped entry keeps what it had.
    const std::string_view unknown = StatusMessage(static_cast<ConvertStatus>(255));
    for (int value = 1; value < 255; ++value) {
        const auto status = static_cast<ConvertStatus>(value);
        if (StatusMessage(status) == unknown)
            break;
        if (status != ConvertStatus::Stopped)
            messages.push_back(StatusMessage(status));
    }
    messages.insert(messages.end(),
                    {kSameTargetMessage, kTargetIsSourceMessage, kFolderUnreadableMessage,
                     kInterruptedRemovalMessage, kNothingToWriteMessage});
    return messages;
}

std::string CutShortNote(std::uint64_t held, std::uint64_t claimed) {
    if (claimed <= held)
        return {};
    // Digits in groups of three, whatever the locale.
    const auto grouped = [](std::uint64_t n) {
        std::string digits = std::to_string(n);
        for (std::size_t at = digits.size(); at > 3; at -= 3)
            digits.insert(at - 3, 1, ',');
        return digits;
    };
    return "cut short: " + grouped(held) + " of " + grouped(claimed) + " frames";
}

std::string FileSystemNote(const FileSystemLimits& met, FileSystemLimits& told) {
    const FileSystemLimits limits{.lookThenRename = met.lookThenRename && !told.lookThenRename,
                                  .noModes = met.noModes && !told.noModes,
                                  .folder = met.folder};
    if (!limits.Any())
        return {};
    told.Add(limits);
    std::string refused, instead;
    if (limits.lookThenRename) {
        refused = "rename without replacing or make hard links";
        instead = "files were put in place by a look at the name and a rename";
    }
    if (limits.noModes) {
        refused += std::string(refused.empty() ? "" : ", nor ") + "keep modes or owners";
        instead += std::string(instead.empty() ? "" : "; ") +
                   "replaced files have the mode and owner its mount gives";
    }
    return "the file system of " +
           PathToUtf8(limits.folder.empty() ? fs::path(".") : limits.folder) + " cannot " +
           refused + ": " + instead + " (see docs/reliability.md)";
}

bool TargetExists(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::status(path, ec);
    return fs::exists(status) && !fs::is_directory(status);
}

BatchResult RunBatch(std::vector<Entry>& entries, BatchQuestions* questions,
                     const BatchOptions& options, const BatchEvents& events,
                     const EntryWorkFactory& makeWork) {
    EntryList list;
    list.Reserve(entries.size());
    for (const Entry& entry : entries)
        list.Add(entry);
    // Each outcome goes back into its entry before it is told.
    return RunList(list, questions, options, events, makeWork, [&](std::size_t i, Entry& done) {
        PutOutcome(entries[i], TakeOutcome(done));
        if (events.finished)
            events.finished(i, entries[i]);
    });
}

BatchResult RunBatch(EntryList& list, BatchQuestions* questions, const BatchOptions& options,
                     const BatchEvents& events, const EntryWorkFactory& makeWork) {
    return RunList(list, questions, options, events, makeWork, [&](std::size_t i, Entry& done) {
        if (events.finished)
            events.finished(i, done);
    });
}

} // namespace batch
