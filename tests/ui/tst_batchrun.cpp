// The batch run over the file list: target naming, the answers to the
// overwrite prompt, failures and the files left on disk, with the real
// converter and a scripted stand-in for the dialogs.

#include "BatchRun.h"
#include "UserDialogs.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using Answer = UserDialogs::OverwriteAnswer;

namespace {

// Answers the questions of one run from a script, in order, and notes every
// question it was not told to expect.
class ScriptedDialogs : public UserDialogs {
public:
    // One question the run is expected to ask, with the answer to give; a Rename step's answer
    // field goes unused.
    struct Step {
        enum Kind { Overwrite, Rename } kind;
        QString target;              // the path the question must be about
        Answer answer = Answer::Yes; // for Overwrite
        QString chosen{};            // for Rename: the path confirmed; empty to cancel
    };

    // Consumed from the front as questions come; any step left after the run means the run skipped
    // a question it should have asked.
    QList<Step> script;
    // Each question that did not match the head of the script, plus any open-dialog or open-file
    // call; the test fails unless this stays empty.
    QStringList unexpected;

    // A batch run has no reason to open the file dialog, so a call is only recorded and answered
    // as cancelled.
    std::optional<QStringList> OpenFiles(QWidget*, const QString&) override {
        unexpected << QStringLiteral("open dialog");
        return std::nullopt;
    }
    Answer AskOverwrite(QWidget*, const QString& target) override {
        const auto step = Next(Step::Overwrite, target);
        // Abort ends a run that went astray at once.
        return step ? step->answer : Answer::Abort;
    }
    // Both a mismatched question and a Rename step with an empty path come back as no choice,
    // which the run treats as cancelling the rename.
    std::optional<QString> AskRename(QWidget*, const QString& target) override {
        const auto step = Next(Step::Rename, target);
        if (!step || step->chosen.isEmpty())
            return std::nullopt;
        return step->chosen;
    }
    // Opening a file is no part of a run, so each call is recorded as unexpected.
    void OpenLocalFile(const QString& path) override { unexpected << "open " + path; }

private:
    // Matches only the head of the script, on both kind and target. On a mismatch the script is
    // left untouched, so later steps also stay unconsumed. For example, an unplanned prompt about
    // /tmp/x/a.wav is recorded as "overwrite /tmp/x/a.wav".
    std::optional<Step> Next(Step::Kind kind, const QString& target) {
        const QString asked =
            QString(kind == Step::Overwrite ? "overwrite %1" : "rename %1").arg(target);
        if (script.isEmpty() || script.first().kind != kind || script.first().target != target) {
            unexpected << asked;
            return std::nullopt;
        }
        return script.takeFirst();
    }
};

// Source files the cases are made of. The data sizes differ so that each
// WAVE file shows which source it came from.
enum class Source {
    Its8,     // 8-bit signed Impulse Tracker sample, 100 bytes of data
    Its16,    // 16-bit Impulse Tracker sample, 96 bytes of data
    St3,      // Scream Tracker 3 sample (8-bit unsigned), 64 bytes of data
    Garbage,  // neither magic
    HugeRate, // an .its whose C5 speed does not fit a WAVE header
    Missing,  // no file at all
};

// Builds the bytes of each kind of source. Missing yields nothing and is never written to disk, so
// its entry points at a file that does not exist.
testfiles::Bytes SourceBytes(Source kind) {
    switch (kind) {
    case Source::Its8:
        return testfiles::ItsFile(0x01, 0x01, 22050, testfiles::Ramp(100));
    case Source::Its16:
        return testfiles::ItsFile(0x03, 0x01, 44100, testfiles::Ramp(96));
    case Source::St3:
        return testfiles::St3File(8363, testfiles::Ramp(64));
    case Source::Garbage:
        // 120 bytes of one repeated value, which carry neither magic.
        return testfiles::Bytes(120, 0x5A);
    case Source::HugeRate:
        return testfiles::ItsFile(0x01, 0x01, 0x80000000u, testfiles::Ramp(10));
    case Source::Missing:
        break;
    }
    return {};
}

// Bytes of 16-bit PCM a good source gives.
std::uint32_t PcmBytes(Source kind) {
    switch (kind) {
    case Source::Its8:
        return 200;
    case Source::Its16:
        return 96;
    case Source::St3:
        return 128;
    default:
        return 0;
    }
}

// Written into every target that exists before the run; any target the run did not replace must
// still hold exactly these bytes afterwards.
const QByteArray kOldTarget = "an older file";

// One list entry, given its status from before the run, which may be something other than pending.
struct Entry {
    QString text{}; // relative to the case's folder; "%1" stands for the folder
    Source source;
    FileStatus before = stPending;
};

// A WAVE file the run must write, named relative to the folder, and the source whose PCM size it
// has to match.
struct Wave {
    QString name;
    Source from;
};

// One row of the run table; designated initializers let each row set only what it needs, and every
// omitted field means empty or zero.
struct Case {
    QList<Entry> entries{};
    QStringList oldTargets{};              // files in the way before the run
    QStringList folders{};                 // folders in the way
    QList<ScriptedDialogs::Step> script{}; // questions expected, in order, with their answers
    bool removeSource = false;
    // After the run:
    QList<FileStatus> statuses{};
    QStringList texts{}; // when empty, every text is as it was
    // The progress callback must report exactly 1, 2, up to this number; entries an abort never
    // reached are not counted.
    int converted = 0;
    bool aborted = false;
    int done = 0;          // progress steps told
    QList<Wave> waves{};   // every WAVE file this run wrote
    // Sources the run deleted, which are left out of the expected folder listing.
    QStringList removed{}; // sources gone
};

} // namespace

// Lets QTest::addColumn and QFETCH carry a Case through the data table.
Q_DECLARE_METATYPE(Case)

class TestBatchRun : public QObject {
    Q_OBJECT

private slots:
    void targetName_data();
    void targetName();
    void summary();
    void run_data();
    void run();
    void failedEntryFailsAgainFromItsText();
    void convertedEntryIsAskedAboutNextTime();
};

// Only a lowercase .its or .st3 at the very end is replaced; any other text, including a failure
// message with its path, just gets .wav appended.
void TestBatchRun::targetName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("target");
    QTest::newRow("its") << "C:\\s\\kick.its"
                         << "C:\\s\\kick.wav";
    QTest::newRow("st3 after another dot") << "C:\\s\\a.b.st3"
                                           << "C:\\s\\a.b.wav";
    QTest::newRow("upper case is not an extension") << "C:\\s\\KICK.ITS"
                                                    << "C:\\s\\KICK.ITS.wav";
    QTest::newRow("other extension") << "C:\\s\\snare.s3i"
                                     << "C:\\s\\snare.s3i.wav";
    QTest::newRow("no extension") << "C:\\s\\noext"
                                  << "C:\\s\\noext.wav";
    QTest::newRow("failure text") << "Invalid sample format - C:\\s\\kick.its"
                                  << "Invalid sample format - C:\\s\\kick.wav";
    // ".st3x" is not ".st3", so nothing is cut.
    QTest::newRow("only the end counts") << "/s/x.its.st3x"
                                         << "/s/x.its.st3x.wav";
    QTest::newRow("bare extension") << ".its"
                                    << ".wav";
    // An empty text still gets the extension.
    QTest::newRow("empty") << ""
                           << ".wav";
    // Characters outside the basic plane are two UTF-16 units: none is cut.
    QTest::newRow("non-ASCII") << QString::fromUtf8("/s/Fl\u00f6te \U0001F3B5.st3")
                               << QString::fromUtf8("/s/Fl\u00f6te \U0001F3B5.wav");
}

void TestBatchRun::targetName() {
    QFETCH(QString, text);
    QFETCH(QString, target);
    QCOMPARE(TargetName(text), target);
}

// The aborted flag does not change the text: the third row reads the same as an unaborted run.
void TestBatchRun::summary() {
    QCOMPARE(BatchSummary({0, 0, false}), QStringLiteral("0 of 0 file(s) converted"));
    QCOMPARE(BatchSummary({3, 5, false}), QStringLiteral("3 of 5 file(s) converted"));
    QCOMPARE(BatchSummary({1, 4, true}), QStringLiteral("1 of 4 file(s) converted"));
}

void TestBatchRun::run_data() {
    using Step = ScriptedDialogs::Step;
    // Builds an Overwrite step from a name relative to the case's folder; run() turns it into a
    // full path.
    const auto ask = [](const QString& target, Answer answer) {
        return Step{Step::Overwrite, target, answer};
    };
    // An empty chosen name scripts a cancelled rename dialog.
    const auto rename = [](const QString& target, const QString& chosen) {
        return Step{Step::Rename, target, Answer::Yes, chosen};
    };

    QTest::addColumn<Case>("c");

    // All defaults: no entries, no questions, no progress, no files.
    QTest::newRow("empty list") << Case{};

    QTest::newRow("new targets, both formats") << Case{
        .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}, {"c.st3", Source::St3}},
        .statuses = {stConverted, stConverted, stConverted},
        .converted = 3,
        .done = 3,
        .waves = {{"a.wav", Source::Its8}, {"b.wav", Source::Its16}, {"c.wav", Source::St3}}};

    // Only one step is scripted, so a prompt about any later existing target would be recorded as
    // unexpected.
    QTest::newRow("All at the first of five existing targets")
        << Case{.entries = {{"a.its", Source::Its8},
                            {"b.st3", Source::St3},
                            {"c.its", Source::Its16},
                            {"d.its", Source::Its8},
                            {"e.st3", Source::St3}},
                .oldTargets = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"},
                .script = {ask("a.wav", Answer::All)},
                .statuses = {stConverted, stConverted, stConverted, stConverted, stConverted},
                .converted = 5,
                .done = 5,
                .waves = {{"a.wav", Source::Its8},
                          {"b.wav", Source::St3},
                          {"c.wav", Source::Its16},
                          {"d.wav", Source::Its8},
                          {"e.wav", Source::St3}}};

    // Ignore skips a.wav and, without asking, b.wav and c.wav too; d has no target yet and is
    // converted. Skipped entries still count as progress steps, so done is 4.
    QTest::newRow("Ignore skips every existing target, converts a new one")
        << Case{.entries = {{"a.its", Source::Its8},
                            {"b.its", Source::Its8},
                            {"c.st3", Source::St3},
                            {"d.st3", Source::St3}},
                .oldTargets = {"a.wav", "b.wav", "c.wav"},
                .script = {ask("a.wav", Answer::Ignore)},
                .statuses = {stSkipped, stSkipped, stSkipped, stConverted},
                .converted = 1,
                .done = 4,
                .waves = {{"d.wav", Source::St3}}};

    // a was failed before and converts again. Abort at b leaves b, c and d with their earlier
    // statuses, and only a counts toward progress.
    QTest::newRow("Abort at the second of four keeps the rest as they were")
        << Case{.entries = {{"a.its", Source::Its8, stFailed},
                            {"b.its", Source::Its8, stSkipped},
                            {"c.its", Source::Its8, stConverted},
                            {"d.its", Source::Its8, stFailed}},
                .oldTargets = {"b.wav"},
                .script = {ask("b.wav", Answer::Abort)},
                .statuses = {stConverted, stSkipped, stConverted, stFailed},
                .converted = 1,
                .aborted = true,
                .done = 1,
                .waves = {{"a.wav", Source::Its8}}};

    // Yes covers only the target asked about, so the next existing target brings its own question.
    QTest::newRow("Yes replaces that one target only")
        << Case{.entries = {{"a.its", Source::Its8}, {"b.st3", Source::St3}},
                .oldTargets = {"a.wav", "b.wav"},
                .script = {ask("a.wav", Answer::Yes), ask("b.wav", Answer::Ignore)},
                .statuses = {stConverted, stSkipped},
                .converted = 1,
                .done = 2,
                .waves = {{"a.wav", Source::Its8}}};

    // No leads to the rename dialog; cancelling it skips the entry and keeps a.wav's old content.
    QTest::newRow("No, then cancelling the rename dialog skips")
        << Case{.entries = {{"a.its", Source::Its8}, {"b.its", Source::Its16}},
                .oldTargets = {"a.wav"},
                .script = {ask("a.wav", Answer::No), rename("a.wav", {})},
                .statuses = {stSkipped, stConverted},
                .converted = 1,
                .done = 2,
                .waves = {{"b.wav", Source::Its16}}};

    // The chosen path is used exactly as given, with no extension added.
    QTest::newRow("No, then a new name converts there")
        << Case{.entries = {{"a.its", Source::Its8}},
                .oldTargets = {"a.wav"},
                .script = {ask("a.wav", Answer::No), rename("a.wav", "other name")},
                .statuses = {stConverted},
                .converted = 1,
                .done = 1,
                .waves = {{"other name", Source::Its8}}};

    // No answers for one target only, so b.wav is still asked about.
    QTest::newRow("a prompt after No still comes") << Case{
        .entries = {{"a.its", Source::Its8}, {"b.its", Source::Its8}},
        .oldTargets = {"a.wav", "b.wav"},
        .script = {ask("a.wav", Answer::No), rename("a.wav", "a2.wav"), ask("b.wav", Answer::Yes)},
        .statuses = {stConverted, stConverted},
        .converted = 2,
        .done = 2,
        .waves = {{"a2.wav", Source::Its8}, {"b.wav", Source::Its8}}};

    // Each failure puts its message in front of the path, marks the entry failed and moves on to
    // the next one; the missing source was never written.
    QTest::newRow("failures prefix the text and the run goes on") << Case{
        .entries = {{"bad.its", Source::Garbage},
                    {"gone.its", Source::Missing},
                    {"rate.its", Source::HugeRate},
                    {"z.st3", Source::St3}},
        .statuses = {stFailed, stFailed, stFailed, stConverted},
        .texts = {"Invalid sample format - %1/bad.its", "Error opening input file - %1/gone.its",
                  "Unsupported sample rate - %1/rate.its", "%1/z.st3"},
        .converted = 1,
        .done = 4,
        .waves = {{"z.wav", Source::St3}}};

    // A folder under the target's name gets no overwrite question, since the script is empty; the
    // entry fails at opening its output instead.
    QTest::newRow("a folder in the target's place is no reason to ask")
        << Case{.entries = {{"a.its", Source::Its8}},
                .folders = {"a.wav"},
                .statuses = {stFailed},
                .texts = {"Error opening output file - %1/a.its"},
                .done = 1};

    QTest::newRow("upper-case extension gets .wav added")
        << Case{.entries = {{"KICK.ITS", Source::Its8}},
                .statuses = {stConverted},
                .converted = 1,
                .done = 1,
                .waves = {{"KICK.ITS.wav", Source::Its8}}};

    // Both the prompt and the rename dialog receive the non-ASCII paths as they are.
    QTest::newRow("names outside ASCII")
        << Case{.entries = {{QString::fromUtf8("Fl\u00f6te \u00e9t\u00e9.its"), Source::Its8}},
                .oldTargets = {QString::fromUtf8("Fl\u00f6te \u00e9t\u00e9.wav")},
                .script = {ask(QString::fromUtf8("Fl\u00f6te \u00e9t\u00e9.wav"), Answer::No),
                           rename(QString::fromUtf8("Fl\u00f6te \u00e9t\u00e9.wav"),
                                  QString::fromUtf8("\u6cb3.wav"))},
                .statuses = {stConverted},
                .converted = 1,
                .done = 1,
                .waves = {{QString::fromUtf8("\u6cb3.wav"), Source::Its8}}};

    // Only the converted a.its and c.st3 are deleted; the skipped b.its and the failed bad.its
    // stay.
    QTest::newRow("Remove Old Files deletes only converted sources")
        << Case{.entries = {{"a.its", Source::Its8},
                            {"b.its", Source::Its8},
                            {"bad.its", Source::Garbage},
                            {"c.st3", Source::St3}},
                .oldTargets = {"b.wav"},
                .script = {ask("b.wav", Answer::No), rename("b.wav", {})},
                .removeSource = true,
                .statuses = {stConverted, stSkipped, stFailed, stConverted},
                .texts = {"%1/a.its", "%1/b.its", "Invalid sample format - %1/bad.its", "%1/c.st3"},
                .converted = 2,
                .done = 4,
                .waves = {{"a.wav", Source::Its8}, {"c.wav", Source::St3}},
                .removed = {"a.its", "c.st3"}};

    // The WAVE file replaces a.its itself, and that source is not deleted afterwards; a.wav keeps
    // its old content.
    QTest::newRow("Remove Old Files with the source itself chosen as target")
        << Case{.entries = {{"a.its", Source::Its8}},
                .oldTargets = {"a.wav"},
                .script = {ask("a.wav", Answer::No), rename("a.wav", "a.its")},
                .removeSource = true,
                .statuses = {stConverted},
                .converted = 1,
                .done = 1,
                .waves = {{"a.its", Source::Its8}}};
}

void TestBatchRun::run() {
    QFETCH(Case, c);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    const auto at = [&](const QString& name) { return root + '/' + name; };
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(at(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    };

    std::vector<BatchEntry> entries;
    QStringList expectedNames;
    // Every entry is listed with its full path, written sources are expected to stay on disk
    // unless the case says they were removed, and missing sources go in unwritten.
    for (const Entry& e : c.entries) {
        if (e.source != Source::Missing) {
            const auto bytes = SourceBytes(e.source);
            write(e.text, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<qsizetype>(bytes.size())));
            if (!c.removed.contains(e.text))
                expectedNames << e.text;
        }
        entries.push_back({at(e.text), e.before});
    }
    for (const QString& name : c.oldTargets)
        write(name, kOldTarget);
    for (const QString& name : c.folders)
        QVERIFY(QDir(root).mkdir(name));

    ScriptedDialogs dialogs;
    // The run asks about full paths, so script names are resolved against the folder; an empty
    // chosen name stays empty so it still means cancel.
    for (auto step : c.script) {
        step.target = at(step.target);
        if (!step.chosen.isEmpty())
            step.chosen = at(step.chosen);
        dialogs.script << step;
    }

    QList<int> progress;
    // No parent widget is passed; the callback records each progress step in order.
    const BatchResult result =
        RunBatch(entries, dialogs, nullptr, c.removeSource, [&](int done) { progress << done; });

    QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join(", ")));
    QVERIFY2(dialogs.script.isEmpty(), "a question the run should have asked was not asked");
    QCOMPARE(result.converted, c.converted);
    // The total is always the number of entries, even when the run was aborted.
    QCOMPARE(result.total, c.entries.size());
    QCOMPARE(result.aborted, c.aborted);
    QList<int> steps;
    for (int i = 1; i <= c.done; ++i)
        steps << i;
    QCOMPARE(progress, steps);

    QList<FileStatus> statuses;
    QStringList texts;
    for (const BatchEntry& e : entries) {
        statuses << e.status;
        texts << e.text;
    }
    QCOMPARE(statuses, c.statuses);
    QStringList expectedTexts;
    // With no texts listed, each entry must still show its full path; otherwise %1 in each listed
    // text becomes the folder.
    for (int i = 0; i < c.entries.size(); ++i)
        expectedTexts << (c.texts.isEmpty() ? at(c.entries[i].text) : c.texts[i].arg(root));
    QCOMPARE(texts, expectedTexts);

    // Each WAVE file is whole and made from its own source; the entry that
    // made it remembers where it went.
    QStringList wavePaths;
    // Collected in entry order, so the list must match the case's waves in that same order.
    for (const BatchEntry& e : entries)
        if (!e.wavePath.isEmpty())
            wavePaths << e.wavePath;
    QStringList expectedWavePaths;
    for (const Wave& w : c.waves) {
        expectedWavePaths << at(w.name);
        const auto bytes = testfiles::ReadFile(ToPath(at(w.name)));
        QVERIFY2(bytes, qPrintable(w.name));
        // Each WAVE file must be PCM (format tag 1), mono and 16-bit, with exactly the data size
        // its source gives.
        const auto wave = testfiles::ParseWave(*bytes);
        QVERIFY2(wave, qPrintable(w.name + " is no WAVE file"));
        QCOMPARE(wave->formatTag, 1);
        QCOMPARE(wave->channels, 1);
        QCOMPARE(wave->bits, 16);
        QCOMPARE(wave->dataSize, PcmBytes(w.from));
        // Removing before appending keeps a name counted once when the WAVE file took a source's
        // name, as when a.its was chosen as the target.
        expectedNames.removeAll(w.name);
        expectedNames << w.name;
    }
    QCOMPARE(wavePaths, expectedWavePaths);

    // Targets that were not written keep their old content, and nothing else
    // appeared or went away.
    for (const QString& name : c.oldTargets) {
        if (expectedNames.contains(name))
            continue;
        QFile f(at(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kOldTarget);
        expectedNames << name;
    }
    expectedNames << c.folders;
    expectedNames.sort();
    // Hidden entries are listed too, so any hidden file left behind by the run would break the
    // comparison.
    QStringList names =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    names.sort();
    QCOMPARE(names, expectedNames);
}

// A failed entry's text names no file: the next run fails on it again and
// puts the new message in front of the old one.
void TestBatchRun::failedEntryFailsAgainFromItsText() {
    // 100 bytes of 'x' match neither magic, so the first run fails with an invalid-format message.
    QTemporaryDir dir;
    const QString source = dir.path() + "/kick.its";
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();

    std::vector<BatchEntry> entries{{source, stPending}};
    ScriptedDialogs dialogs;
    RunBatch(entries, dialogs, nullptr, false);
    QCOMPARE(entries[0].text, "Invalid sample format - " + source);
    QCOMPARE(entries[0].status, stFailed);

    // The second run reads the failed entry's text as its path; that file does not exist, so the
    // new message goes in front of the old one.
    const BatchResult again = RunBatch(entries, dialogs, nullptr, false);
    QCOMPARE(entries[0].text, "Error opening input file - Invalid sample format - " + source);
    QCOMPARE(entries[0].status, stFailed);
    QCOMPARE(again.converted, 0);
    QVERIFY(dialogs.unexpected.isEmpty());
    // Neither run leaves a WAVE file or any other file beside the source.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"kick.its"});
}

// The first run's WAVE file is the second run's existing target.
void TestBatchRun::convertedEntryIsAskedAboutNextTime() {
    QTemporaryDir dir;
    const QString source = dir.path() + "/kick.st3";
    const QString target = dir.path() + "/kick.wav";
    testfiles::WriteFile(ToPath(source), SourceBytes(Source::St3));

    std::vector<BatchEntry> entries{{source, stPending}};
    ScriptedDialogs dialogs;
    // The first run creates kick.wav, which becomes an existing target for the next run.
    QCOMPARE(RunBatch(entries, dialogs, nullptr, false).converted, 1);
    QVERIFY(QFile::exists(target));

    // The converted entry is not passed over: the second run asks about kick.wav, and Yes converts
    // it again.
    dialogs.script << ScriptedDialogs::Step{ScriptedDialogs::Step::Overwrite, target, Answer::Yes};
    QCOMPARE(RunBatch(entries, dialogs, nullptr, false).converted, 1);
    QVERIFY2(dialogs.unexpected.isEmpty(), qPrintable(dialogs.unexpected.join(", ")));
    QVERIFY(dialogs.script.isEmpty());
    QCOMPARE(entries[0].status, stConverted);
}

// A GUI-less main works here because every dialog is scripted and no parent widget is given.
QTEST_GUILESS_MAIN(TestBatchRun)
#include "tst_batchrun.moc"
