// The batch run with the real converter: target naming, the answers to the
// overwrite question, the command line's modes, failures, retries, and two
// entries that would meet at one file, with every file left on disk checked.

#include "BatchTestSupport.h"

#include "EntryList.h"
#include "TargetKeys.h"
#include "TargetName.h"

#include <algorithm>
#include <tuple>

namespace batchtest {
namespace {

using Step = ScriptedQuestions::Step;
using batch::ExistingTargets;

// Bytes put into every file that is in the way before a run. A target the run did not write must
// still hold exactly these bytes afterwards, as the check near the end of
// FilesAndStatusesAfterTheRun requires.
const Bytes kOldTarget = {'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'f', 'i', 'l', 'e'};

// An expected overwrite question with its answer. `target` is relative here; the test prefixes it
// with the case's folder before handing the script to ScriptedQuestions.
Step Ask(const std::string& target, OverwriteAnswer answer) {
    return {Step::Overwrite, Utf8ToPath(target), answer};
}
// An expected rename question, asked after No. An empty `chosen` stays an empty path, even after
// the folder is prefixed, so it stands for cancelling the rename, as in
// NoThenCancellingTheRenameSkips, where the entry ends Skipped.
Step Rename(const std::string& target, const std::string& chosen) {
    return {Step::Rename, Utf8ToPath(target), OverwriteAnswer::Yes,
            chosen.empty() ? fs::path() : Utf8ToPath(chosen)};
}

// One entry of a case. `before` is the status the entry carries into the run.
// AbortAtTheSecondOfFour starts with {F, S, C, F} and ends with {C, S, C, F}: entries past the
// abort keep what they had.
struct EntrySpec {
    std::string name; // relative to the case's folder
    Source source;
    EntryStatus before = EntryStatus::Pending;
    std::string target{}; // when set, the entry's target (relative)
};

// A WAVE file a case expects. Its data size must equal PcmBytes of `from`, which ties each file to
// the source kind it was made from.
struct Wave {
    std::string name;
    Source from;
};

// One row of the table below. The defaulted members let each row use designated initializers for
// only what it needs; every row runs once for each RunOver mode.
struct Case {
    std::string name;
    std::vector<EntrySpec> entries{};
    std::vector<std::string> oldTargets{}; // files in the way before the run
    std::vector<std::string> folders{};    // folders in the way
    std::vector<Step> script{};            // questions expected, in order, with their answers
    bool removeSource = false;
    ExistingTargets existing = ExistingTargets::Ask;
    bool ignoreCase = false; // compare names as a case-insensitive file system does
    // After the run:
    std::vector<EntryStatus> statuses{};
    // Compared entry by entry. A list shorter than the entries is padded with empty messages, so a
    // row whose entries all succeed can leave it out.
    std::vector<std::string> messages{}; // "%" stands for the folder; empty: none failed
    std::size_t converted = 0;
    bool aborted = false;
    // The progress callback must report exactly 1, 2, ..., done. An aborted run reports only the
    // steps it finished.
    std::size_t done = 0;               // progress steps told
    // Also the order of the entries' `written` paths, concatenated in entry order.
    std::vector<Wave> waves{};          // every WAVE file this run wrote, in order
    std::vector<std::string> removed{}; // sources gone
    std::vector<std::string>
        refused{}; // "CHOSEN: REASON" per path refused after No, "%" the folder
};

// Lets GoogleTest print a parameter as the case's name alone, not as the bytes of the whole
// struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// One-letter aliases keep the status rows of the table readable on one line.
constexpr auto P = EntryStatus::Pending;
constexpr auto C = EntryStatus::Converted;
constexpr auto F = EntryStatus::Failed;
constexpr auto S = EntryStatus::Skipped;

// Each row states the whole outcome: statuses, messages, counts, files written and removed, and
// paths refused. In TargetIsTheSourceOfALaterEntry, entry "a" would write a.wav, which is entry
// two's source, so "a" fails; a.wav itself converts to a.wav.wav.
const Case kCases[] = {
    {.name = "EmptyList"},
    {.name = "NewTargetsBothFormats",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}, {"c.st3", Source::St3}},
     .statuses = {C, C, C},
     .converted = 3,
     .done = 3,
     .waves = {{"a.wav", Source::Its8}, {"b.wav", Source::Its16}, {"c.wav", Source::St3}}},
    {.name = "AllAtTheFirstOfFiveExistingTargets",
     .entries = {{"a.its", Source::Its8},
                 {"b.st3", Source::St3},
                 {"c.its", Source::Its16},
                 {"d.its", Source::Its8},
                 {"e.st3", Source::St3}},
     .oldTargets = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::All)},
     .statuses = {C, C, C, C, C},
     .converted = 5,
     .done = 5,
     .waves = {{"a.wav", Source::Its8},
               {"b.wav", Source::St3},
               {"c.wav", Source::Its16},
               {"d.wav", Source::Its8},
               {"e.wav", Source::St3}}},
    {.name = "IgnoreSkipsEveryExistingTargetConvertsANewOne",
     .entries = {{"a.its", Source::Its8},
                 {"b.its", Source::Its8},
                 {"c.st3", Source::St3},
                 {"d.st3", Source::St3}},
     .oldTargets = {"a.wav", "b.wav", "c.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::Ignore)},
     .statuses = {S, S, S, C},
     .converted = 1,
     .done = 4,
     .waves = {{"d.wav", Source::St3}}},
    {.name = "AbortAtTheSecondOfFourKeepsTheRestAsTheyWere",
     .entries = {{"a.its", Source::Its8, F},
                 {"b.its", Source::Its8, S},
                 {"c.its", Source::Its8, C},
                 {"d.its", Source::Its8, F}},
     .oldTargets = {"b.wav"},
     .script = {Ask("b.wav", OverwriteAnswer::Abort)},
     .statuses = {C, S, C, F},
     .converted = 1,
     .aborted = true,
     .done = 1,
     .waves = {{"a.wav", Source::Its8}}},
    {.name = "YesReplacesThatOneTargetOnly",
     .entries = {{"a.its", Source::Its8}, {"b.st3", Source::St3}},
     .oldTargets = {"a.wav", "b.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::Yes), Ask("b.wav", OverwriteAnswer::Ignore)},
     .statuses = {C, S},
     .converted = 1,
     .done = 2,
     .waves = {{"a.wav", Source::Its8}}},
    {.name = "NoThenCancellingTheRenameSkips",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "")},
     .statuses = {S, C},
     .converted = 1,
     .done = 2,
     .waves = {{"b.wav", Source::Its16}}},
    {.name = "NoThenANewNameConvertsThere",
     .entries = {{"a.its", Source::Its8}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "other name")},
     .statuses = {C},
     .converted = 1,
     .done = 1,
     .waves = {{"other name", Source::Its8}}},
    {.name = "APromptAfterNoStillComes",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its8}},
     .oldTargets = {"a.wav", "b.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "a2.wav"),
                Ask("b.wav", OverwriteAnswer::Yes)},
     .statuses = {C, C},
     .converted = 2,
     .done = 2,
     .waves = {{"a2.wav", Source::Its8}, {"b.wav", Source::Its8}}},
    {.name = "FailuresAreRecordedAndTheRunGoesOn",
     .entries = {{"bad.its", Source::Garbage},
                 {"gone.its", Source::Missing},
                 {"rate.its", Source::HugeRate},
                 {"z.st3", Source::St3}},
     .statuses = {F, F, F, C},
     .messages = {"Invalid sample format", "Error opening input file", "Unsupported sample rate",
                  ""},
     .converted = 1,
     .done = 4,
     .waves = {{"z.wav", Source::St3}}},
    {.name = "AFolderInTheTargetsPlaceIsNoReasonToAsk",
     .entries = {{"a.its", Source::Its8}},
     .folders = {"a.wav"},
     .statuses = {F},
     .messages = {"Error opening output file"},
     .done = 1},
    {.name = "UpperCaseExtensionGetsWavAdded",
     .entries = {{"KICK.ITS", Source::Its8}},
     .statuses = {C},
     .converted = 1,
     .done = 1,
     .waves = {{"KICK.ITS.wav", Source::Its8}}},
    {.name = "NamesOutsideAscii",
     .entries = {{"Fl\u00f6te \u00e9t\u00e9.its", Source::Its8}},
     .oldTargets = {"Fl\u00f6te \u00e9t\u00e9.wav"},
     .script = {Ask("Fl\u00f6te \u00e9t\u00e9.wav", OverwriteAnswer::No),
                Rename("Fl\u00f6te \u00e9t\u00e9.wav", "\u6cb3.wav")},
     .statuses = {C},
     .converted = 1,
     .done = 1,
     .waves = {{"\u6cb3.wav", Source::Its8}}},
    {.name = "RemoveOldFilesDeletesOnlyConvertedSources",
     .entries = {{"a.its", Source::Its8},
                 {"b.its", Source::Its8},
                 {"bad.its", Source::Garbage},
                 {"c.st3", Source::St3}},
     .oldTargets = {"b.wav"},
     .script = {Ask("b.wav", OverwriteAnswer::No), Rename("b.wav", "")},
     .removeSource = true,
     .statuses = {C, S, F, C},
     .messages = {"", "", "Invalid sample format", ""},
     .converted = 2,
     .done = 4,
     .waves = {{"a.wav", Source::Its8}, {"c.wav", Source::St3}},
     .removed = {"a.its", "c.st3"}},
    {.name = "RemoveOldFilesWithTheSourceItselfChosenAsTarget",
     .entries = {{"a.its", Source::Its8}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "a.its"),
                Rename("a.wav", "a2.wav")},
     .removeSource = true,
     .statuses = {C},
     .converted = 1,
     .done = 1,
     .waves = {{"a2.wav", Source::Its8}},
     .removed = {"a.its"},
     .refused = {"%/a.its: Target is the source of %/a.its"}},

    // The command line's modes: nobody is asked.
    {.name = "SkipModeKeepsExistingTargets",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its8}},
     .oldTargets = {"a.wav"},
     .removeSource = true,
     .existing = ExistingTargets::Skip,
     .statuses = {S, C},
     .converted = 1,
     .done = 2,
     .waves = {{"b.wav", Source::Its8}},
     .removed = {"b.its"}},
    {.name = "OverwriteModeReplacesWithoutAsking",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
     .oldTargets = {"a.wav"},
     .existing = ExistingTargets::Overwrite,
     .statuses = {C, C},
     .converted = 2,
     .done = 2,
     .waves = {{"a.wav", Source::Its8}, {"b.wav", Source::Its16}}},

    // Two entries that would meet at one file: the later one fails, naming
    // the earlier, and nothing is written or removed for it.
    {.name = "TwoSourcesOneTargetEvenWithOverwriteAndRemove",
     .entries = {{"x.its", Source::Its8}, {"x.st3", Source::St3}},
     .removeSource = true,
     .existing = ExistingTargets::Overwrite,
     .statuses = {C, F},
     .messages = {"", "Same target as %/x.its"},
     .converted = 1,
     .done = 2,
     .waves = {{"x.wav", Source::Its8}},
     .removed = {"x.its"}},
    {.name = "TwoSourcesOneTargetAreNotAskedAbout",
     .entries = {{"x.its", Source::Its8}, {"x.st3", Source::St3}},
     .statuses = {C, F},
     .messages = {"", "Same target as %/x.its"},
     .converted = 1,
     .done = 2,
     .waves = {{"x.wav", Source::Its8}}},
    {.name = "TwoFoldersIntoOneOutputFolder",
     .entries = {{"one/k.its", Source::Its8, P, "out/k.wav"},
                 {"two/k.its", Source::Its16, P, "out/k.wav"}},
     .folders = {"one", "two", "out"},
     .removeSource = true,
     .existing = ExistingTargets::Overwrite,
     .statuses = {C, F},
     .messages = {"", "Same target as %/one/k.its"},
     .converted = 1,
     .done = 2,
     .waves = {{"out/k.wav", Source::Its8}},
     .removed = {"one/k.its"}},
    {.name = "TargetIsTheSourceOfALaterEntry",
     .entries = {{"a", Source::Its8}, {"a.wav", Source::St3}},
     .existing = ExistingTargets::Overwrite,
     .statuses = {F, C},
     .messages = {"Target is the source of %/a.wav", ""},
     .converted = 1,
     .done = 2,
     .waves = {{"a.wav.wav", Source::St3}}},
    {.name = "TargetIsTheSourceOfAnEarlierEntryAlreadyRead",
     .entries = {{"a.wav", Source::St3}, {"a", Source::Its8}},
     .script = {Ask("a.wav", OverwriteAnswer::Yes)},
     .statuses = {C, C},
     .converted = 2,
     .done = 2,
     .waves = {{"a.wav.wav", Source::St3}, {"a.wav", Source::Its8}}},
    // A path chosen after No that the run reads or writes elsewhere is
    // refused with the reason, and the question is asked again.
    {.name = "ANameChosenAfterNoThatAnotherEntryWrites",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "b.wav"), Rename("a.wav", "")},
     .statuses = {S, C},
     .converted = 1,
     .done = 2,
     .waves = {{"b.wav", Source::Its16}},
     .refused = {"%/b.wav: Same target as %/b.its"}},
    {.name = "ANameChosenTwice",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
     .oldTargets = {"a.wav", "b.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "c.wav"),
                Ask("b.wav", OverwriteAnswer::No), Rename("b.wav", "c.wav"),
                Rename("b.wav", "d.wav")},
     .statuses = {C, C},
     .converted = 2,
     .done = 2,
     .waves = {{"c.wav", Source::Its8}, {"d.wav", Source::Its16}},
     .refused = {"%/c.wav: Same target as %/a.its"}},
    {.name = "ANameChosenAfterNoThatIsALaterSource",
     .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "b.its"), Rename("a.wav", "")},
     .statuses = {S, C},
     .converted = 1,
     .done = 2,
     .waves = {{"b.wav", Source::Its16}},
     .refused = {"%/b.its: Target is the source of %/b.its"}},
    {.name = "ANameChosenAfterNoThatIsAnEarlierSourceThatFailed",
     .entries = {{"bad.its", Source::Garbage}, {"a.its", Source::Its8}},
     .oldTargets = {"a.wav"},
     .script = {Ask("a.wav", OverwriteAnswer::No), Rename("a.wav", "bad.its"), Rename("a.wav", "")},
     .removeSource = true,
     .statuses = {F, S},
     .messages = {"Invalid sample format", ""},
     .done = 2,
     .refused = {"%/bad.its: Target is the source of %/bad.its"}},
    {.name = "CaseOnlyDifferenceWhereCaseIsIgnored",
     .entries = {{"Kick.its", Source::Its8}, {"kick.st3", Source::St3}},
     .ignoreCase = true,
     .statuses = {C, F},
     .messages = {"", "Same target as %/Kick.its"},
     .converted = 1,
     .done = 2,
     .waves = {{"Kick.wav", Source::Its8}}},
    {.name = "CaseOnlyDifferenceWhereCaseCounts",
     .entries = {{"Kick.its", Source::Its8}, {"kick.st3", Source::St3}},
     .statuses = {C, C},
     .converted = 2,
     .done = 2,
     .waves = {{"Kick.wav", Source::Its8}, {"kick.wav", Source::St3}}},
};

// Replaces only the first '%'. A refused string such as "%/a.its: Target is the source of %/a.its"
// therefore needs two calls, one per '%', which is why the refused check nests Substitute twice.
std::string Substitute(std::string text, const std::string& folder) {
    if (const auto at = text.find('%'); at != std::string::npos)
        text.replace(at, 1, folder);
    return text;
}

// What a case is run over: the entries themselves, or a compact list of them
// (told back through `finished`), the list also with every key hashed to one
// value, so that each comparison of two paths is made on the keys alone.
enum class RunOver { Entries, List, ListWithOneHash };

// Every key's hash is `hook`'s while it lives.
class HashHook {
public:
    // Installs `hook` for the object's lifetime, and the destructor clears it again, so no other
    // test sees it. Copies are deleted so that only one object clears the hook. A null hook
    // installs none.
    explicit HashHook(batch::KeyHashHook hook) { batch::SetKeyHashHookForTesting(hook); }
    ~HashHook() { batch::SetKeyHashHookForTesting(nullptr); }
    HashHook(const HashHook&) = delete;
    HashHook& operator=(const HashHook&) = delete;
};

// Gives every key the same hash, so every pair of keys collides and any match must be decided by
// comparing the keys themselves.
std::uint64_t OneHash(std::uint64_t) {
    return 7;
}

// Runs `entries` as `over` says; afterwards each entry holds what the run
// told of it, and an entry it did not reach what it had.
batch::BatchResult RunOverEntries(RunOver over, std::vector<batch::Entry>& entries,
                                  batch::BatchQuestions* questions,
                                  const batch::BatchOptions& options,
                                  batch::BatchEvents events = {}) {
    // Entries mode hands the vector straight to RunBatch, which updates the entries in place.
    if (over == RunOver::Entries)
        return batch::RunBatch(entries, questions, options, events);
    // Declared before the list is built and lives until the function returns, so every key made
    // while filling and running the list gets the hook's hash.
    const HashHook hook(over == RunOver::ListWithOneHash ? OneHash : nullptr);
    batch::EntryList list;
    for (const batch::Entry& entry : entries)
        list.Add(entry);
    // The list reports each finished entry by index. Its source must be the one the test gave, and
    // the copy makes `entries` match what Entries mode would leave.
    events.finished = [&](std::size_t i, const batch::Entry& entry) {
        EXPECT_EQ(entry.source, entries[i].source);
        entries[i] = entry;
        entries[i].target.clear(); // as given: the list tells the target it proposed
    };
    const batch::BatchResult result = batch::RunBatch(list, questions, options, events);
    // Cross-checks the list's own view. Entries never reported through `finished` must still show,
    // in the list, the status and source they were added with.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(list.Status(i), entries[i].status) << i;
        EXPECT_EQ(list.Source(i), entries[i].source) << i;
    }
    return result;
}

// Each parameter is one table row paired with one way of running it.
class BatchRun : public testing::TestWithParam<std::tuple<Case, RunOver>> {};

TEST_P(BatchRun, FilesAndStatusesAfterTheRun) {
    const Case& c = std::get<0>(GetParam());
#ifdef _WIN32
    // Kick.wav and kick.wav are one file there, so the case's expected second WAVE cannot exist.
    if (c.name == std::string("CaseOnlyDifferenceWhereCaseCounts"))
        GTEST_SKIP() << "names that differ only in case are one file on Windows";
#endif
    TempDir dir;
    const fs::path root = dir.path();

    // Folders are made first, so a folder occupying a target's name (a.wav) or an output folder
    // ("out") exists before any file is written.
    for (const std::string& name : c.folders)
        fs::create_directories(root / Utf8ToPath(name));
    std::vector<batch::Entry> entries;
    // Starts with the sources that should survive. WAVE names and untouched old targets are added
    // later, then the list is sorted and compared with the folder's contents.
    std::vector<std::string> expected; // what the folder holds after the run
    for (const EntrySpec& e : c.entries) {
        // A Missing source gets an entry but no file, so converting it fails with "Error opening
        // input file".
        if (e.source != Source::Missing) {
            testfiles::WriteFile(root / Utf8ToPath(e.name), SourceBytes(e.source));
            if (std::find(c.removed.begin(), c.removed.end(), e.name) == c.removed.end())
                expected.push_back(e.name);
        }
        batch::Entry entry{.source = root / Utf8ToPath(e.name)};
        if (!e.target.empty())
            entry.target = root / Utf8ToPath(e.target);
        entry.status = e.before;
        entries.push_back(entry);
    }
    // Old targets are written after the sources, with bytes that are no WAVE file, so any
    // overwrite shows in the later checks.
    for (const std::string& name : c.oldTargets)
        testfiles::WriteFile(root / Utf8ToPath(name), kOldTarget);

    ScriptedQuestions questions;
    // Each step is copied, so prefixing the folder leaves the table unchanged for the other two
    // modes. An empty `chosen` is left empty to keep meaning a cancelled rename.
    for (Step step : c.script) {
        step.target = root / step.target;
        if (!step.chosen.empty())
            step.chosen = root / step.chosen;
        questions.script.push_back(step);
    }

    batch::BatchOptions options;
    options.convert.removeSource = c.removeSource;
    options.existing = c.existing;
    // The callback ignores its path, so every comparison in the run follows the row's flag.
    options.caseInsensitive = [&](const fs::path&) { return c.ignoreCase; };
    std::vector<std::size_t> progress;
    batch::BatchEvents events;
    // Records each reported count; only the count is checked, not the second argument.
    events.progress = [&](std::size_t done, std::uint64_t) { progress.push_back(done); };
    const batch::BatchResult result =
        RunOverEntries(std::get<1>(GetParam()), entries, &questions, options, events);

    // Any question the script did not expect is collected in `unexpected`, so this list must stay
    // empty.
    EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
    std::vector<std::string> refused;
    for (const std::string& r : c.refused)
        refused.push_back(Slashed(Substitute(Substitute(r, PathToUtf8(root)), PathToUtf8(root))));
    for (std::string& r : questions.refused)
        r = Slashed(r);
    // Both sides go through Slashed, so path separators do not decide the comparison.
    EXPECT_EQ(questions.refused, refused);
    // A step left in the script means the run skipped a question the row expects.
    EXPECT_TRUE(questions.script.empty()) << "a question the run should have asked was not";
    EXPECT_EQ(result.converted, c.converted);
    // `total` counts every entry, including skipped and failed ones and those an abort never
    // reached.
    EXPECT_EQ(result.total, c.entries.size());
    EXPECT_EQ(result.aborted, c.aborted);
    // No row stops the run, so `stopped` must always be false here.
    EXPECT_FALSE(result.stopped);
    std::vector<std::size_t> steps(c.done);
    std::iota(steps.begin(), steps.end(), std::size_t{1});
    EXPECT_EQ(progress, steps);

    std::vector<EntryStatus> statuses;
    std::vector<std::string> messages;
    std::vector<fs::path> written;
    // Collects results in entry order. The concatenated `written` lists must equal the rows' waves
    // in order.
    for (const batch::Entry& e : entries) {
        statuses.push_back(e.status);
        messages.push_back(Slashed(e.message));
        written.insert(written.end(), e.written.begin(), e.written.end());
    }
    EXPECT_EQ(statuses, c.statuses);
    // Sized to the entries, so entries without a listed message are expected to have an empty one.
    std::vector<std::string> expectedMessages(c.entries.size());
    for (std::size_t i = 0; i < c.messages.size(); ++i)
        expectedMessages[i] = Slashed(Substitute(c.messages[i], PathToUtf8(root)));
    EXPECT_EQ(messages, expectedMessages);
    // Every entry still names its real source, whatever became of it.
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].source, root / Utf8ToPath(c.entries[i].name));

    // Each WAVE file is whole and made from its own source; the entry that
    // made it remembers where it went.
    std::vector<fs::path> expectedWritten;
    // Each expected file must parse as 16-bit mono PCM of its source's size. Its name is erased
    // and pushed again so it appears once: in TargetIsTheSourceOfAnEarlierEntryAlreadyRead, the
    // surviving source a.wav is also a WAVE output.
    for (const Wave& w : c.waves) {
        SCOPED_TRACE(w.name);
        expectedWritten.push_back(root / Utf8ToPath(w.name));
        const auto bytes = testfiles::ReadFile(root / Utf8ToPath(w.name));
        // ASSERT ends this test here, since parsing a missing file would check nothing.
        ASSERT_TRUE(bytes);
        const auto wave = testfiles::ParseWave(*bytes);
        ASSERT_TRUE(wave) << "no WAVE file";
        EXPECT_EQ(wave->formatTag, 1);
        EXPECT_EQ(wave->channels, 1);
        EXPECT_EQ(wave->bits, 16);
        EXPECT_EQ(wave->dataSize, PcmBytes(w.from));
        std::erase(expected, w.name);
        expected.push_back(w.name);
    }
    EXPECT_EQ(written, expectedWritten);

    // Targets that were not written keep their old content, and nothing else
    // appeared or went away.
    for (const std::string& name : c.oldTargets) {
        // An old target that received a WAVE file is already listed and has just been checked as a
        // WAVE file.
        if (std::find(expected.begin(), expected.end(), name) != expected.end())
            continue;
        // Otherwise it was skipped, cancelled or refused, and must still hold its old bytes.
        EXPECT_EQ(testfiles::ReadFile(root / Utf8ToPath(name)), kOldTarget) << name;
        expected.push_back(name);
    }
    for (const std::string& name : c.folders)
        expected.push_back(name + "/");
    // Sorting makes the order in which `expected` was built irrelevant to the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(root), expected);
}

// Indexes the suffix array with the RunOver value, so its entries must follow the enum's order:
// Entries, List, ListWithOneHash.
std::string RowName(const testing::TestParamInfo<std::tuple<Case, RunOver>>& row) {
    static const char* const kOver[] = {"", "_List", "_ListWithOneHash"};
    return std::get<0>(row.param).name + kOver[static_cast<int>(std::get<1>(row.param))];
}

// Runs each of the table's rows in all three modes, named e.g. EmptyList_List.
INSTANTIATE_TEST_SUITE_P(Batch, BatchRun,
                         testing::Combine(testing::ValuesIn(kCases),
                                          testing::Values(RunOver::Entries, RunOver::List,
                                                          RunOver::ListWithOneHash)),
                         RowName);

// With every key hashed to one value, different targets still convert side
// by side and true meetings are still found, with one job and with two.
TEST(HashCollisions, NeitherJoinTargetsNorHideAMeeting) {
    // Repeats with one and with two jobs, so that meetings are also found while entries may
    // convert concurrently.
    for (const unsigned jobs : {1u, 2u}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        // The folder must exist so that "sub/../b.wav" names the same file as b.wav.
        fs::create_directory(dir / "sub");
        const std::pair<const char*, Source> sources[] = {
            {"a.its", Source::Its8}, {"a.st3", Source::St3},   {"b.its", Source::Its16},
            {"c.its", Source::Its8}, {"d.its", Source::Its16}, {"sub/e.its", Source::St3}};
        std::vector<batch::Entry> entries;
        for (const auto& [name, source] : sources) {
            testfiles::WriteFile(dir / name, SourceBytes(source));
            entries.push_back({.source = dir / name});
        }
        // Entry 3 (c.its) aims at entry 4's source, so it fails with "Target is the source of";
        // d.its keeps its Its16 bytes and d.wav is made from it.
        entries[3].target = dir / "d.its";                // a later entry's source
        // Entry 5 reaches b.wav through "sub/..", so it fails as meeting b.its. Entry 1 (a.st3)
        // meets a.its at a.wav without any given target.
        entries[5].target = dir / "sub" / ".." / "b.wav"; // b's, spelled another way

        batch::BatchOptions options;
        // Skip mode asks nothing, so no questions object is passed.
        options.existing = ExistingTargets::Skip;
        options.jobs = jobs;
        RunOverEntries(RunOver::ListWithOneHash, entries, nullptr, options);

        std::vector<EntryStatus> statuses;
        std::vector<std::string> messages;
        for (const batch::Entry& e : entries) {
            statuses.push_back(e.status);
            messages.push_back(Slashed(e.message));
        }
        const std::string root = Slashed(PathToUtf8(dir.path()));
        // Only a.its, b.its and d.its convert, while all six keys share one hash; the three
        // failures are true meetings.
        EXPECT_EQ(statuses, (std::vector<EntryStatus>{C, F, C, F, C, F}));
        EXPECT_EQ(messages, (std::vector<std::string>{"", "Same target as " + root + "/a.its", "",
                                                      "Target is the source of " + root + "/d.its",
                                                      "", "Same target as " + root + "/b.its"}));
        // The three converted entries each left their own WAVE file.
        for (const char* wave : {"a.wav", "b.wav", "d.wav"})
            EXPECT_TRUE(fs::exists(dir / wave)) << wave;
        EXPECT_EQ(testfiles::ReadFile(dir / "d.its"), SourceBytes(Source::Its16));
    }
}

TEST(ProposedTarget, ExactLowerCaseItsAndSt3BecomeWavAnythingElseGetsWav) {
    // Only an exact lower-case ".its" or ".st3" at the end is replaced. Any other name, including
    // KICK.ITS, noext and x.its.st3x, gets ".wav" appended, and ".its" alone becomes ".wav".
    const struct {
        std::string source, target;
    } cases[] = {
        {"C:\\s\\kick.its", "C:\\s\\kick.wav"},
        {"C:\\s\\a.b.st3", "C:\\s\\a.b.wav"},
        {"C:\\s\\KICK.ITS", "C:\\s\\KICK.ITS.wav"},
        {"C:\\s\\snare.s3i", "C:\\s\\snare.s3i.wav"},
        {"C:\\s\\noext", "C:\\s\\noext.wav"},
        {"/s/x.its.st3x", "/s/x.its.st3x.wav"},
        {".its", ".wav"},
        // Characters outside the basic plane: no byte of them is cut.
        {"/s/Fl\u00f6te \U0001F3B5.st3", "/s/Fl\u00f6te \U0001F3B5.wav"},
        // Bytes that are no UTF-8 stay as they are.
        {"/s/\xff\xfe.its", "/s/\xff\xfe.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // Only the source is set, so the target is derived from it.
        EXPECT_EQ(batch::ProposedTarget({.source = c.source}), fs::path(c.target));
    }
    // A target given (the command line's -o) wins.
    EXPECT_EQ(batch::ProposedTarget({.source = "a.its", .target = "out/a.wav"}),
              fs::path("out/a.wav"));
}

// A failed entry is converted from its real source again: the message of the
// first failure is not taken for a path, and a second failure replaces it.
TEST(BatchRetry, AFailedEntryIsConvertedFromItsSourceNextTime) {
    // One entry vector is reused over three runs, so each run starts from what the previous one
    // left in it.
    TempDir dir;
    const fs::path source = dir / "kick.its";
    testfiles::WriteFile(source, SourceBytes(Source::Garbage));
    std::vector<batch::Entry> entries{{.source = source}};
    ScriptedQuestions questions;

    // Garbage bytes fail as an invalid format, which sets both the message and the failure code.
    batch::RunBatch(entries, &questions, {});
    EXPECT_EQ(entries[0].status, EntryStatus::Failed);
    EXPECT_EQ(entries[0].message, "Invalid sample format");
    EXPECT_EQ(entries[0].failure, ConvertStatus::InvalidFormat);

    // With the file gone, the next failure must replace the message, which shows the old message
    // is not read as a path.
    fs::remove(source);
    batch::RunBatch(entries, &questions, {});
    EXPECT_EQ(entries[0].message, "Error opening input file");

    // A valid source now converts: the message is cleared, the failure becomes Ok, and only
    // kick.wav is recorded as written.
    testfiles::WriteFile(source, SourceBytes(Source::St3));
    const batch::BatchResult again = batch::RunBatch(entries, &questions, {});
    EXPECT_EQ(again.converted, 1u);
    EXPECT_EQ(entries[0].status, EntryStatus::Converted);
    EXPECT_EQ(entries[0].message, "");
    EXPECT_EQ(entries[0].failure, ConvertStatus::Ok);
    EXPECT_EQ(entries[0].written, std::vector<fs::path>{dir / "kick.wav"});
    EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
}

// The first run's WAVE file is the second run's existing target, and an
// entry skipped for it remembers the file that is there.
TEST(BatchRetry, AConvertedEntryIsAskedAboutNextTime) {
    // Two runs over one entry: the first creates kick.wav, and the second finds it already there.
    TempDir dir;
    const fs::path target = dir / "kick.wav";
    testfiles::WriteFile(dir / "kick.st3", SourceBytes(Source::St3));
    std::vector<batch::Entry> entries{{.source = dir / "kick.st3"}};
    ScriptedQuestions questions;
    // With nothing in the way no question is asked, so the empty script suffices.
    EXPECT_EQ(batch::RunBatch(entries, &questions, {}).converted, 1u);
    ASSERT_TRUE(fs::exists(target));

    // The only question expected on the second run is the overwrite of kick.wav, answered with
    // Ignore.
    questions.script.push_back({Step::Overwrite, target, OverwriteAnswer::Ignore});
    EXPECT_EQ(batch::RunBatch(entries, &questions, {}).converted, 0u);
    EXPECT_EQ(questions.unexpected, std::vector<std::string>{});
    EXPECT_TRUE(questions.script.empty());
    EXPECT_EQ(entries[0].status, EntryStatus::Skipped);
    // A skipped entry writes nothing and records the existing file in `kept` instead.
    EXPECT_EQ(entries[0].written, std::vector<fs::path>{});
    EXPECT_EQ(entries[0].kept, std::vector<fs::path>{target});
}

} // namespace
} // namespace batchtest
