#include "EntryList.h"
#include "FileListModel.h"
#include "Paths.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QSignalSpy>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace {

QStringList Texts(const FileListModel& model) {
    QStringList texts;
    for (int row = 0; row < model.count(); ++row)
        texts << model.textAt(row);
    return texts;
}

// The order the list has always kept: case-insensitive alphabetical by the
// user's collation (English under the "C" locale), texts equal but for case
// by their code points.
QStringList SortedAsEver(QStringList texts) {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return texts;
}

std::vector<FileListModel::NewFile> NewFiles(const std::vector<std::filesystem::path>& sources) {
    std::vector<FileListModel::NewFile> files;
    for (const std::filesystem::path& source : sources)
        files.push_back({source});
    return files;
}

// Sources whose order and identity are easy to get wrong: folders that
// differ only in case, one name in several folders, a file beside a folder
// of a similar name, accents, names without a folder and, on POSIX, names
// that are not UTF-8 or that show alike.
std::vector<std::filesystem::path> TrickySources() {
    std::vector<std::filesystem::path> sources{
        "/lib/a.its",   "/Lib/a.its",   "/LIB/b.its",   "/lib/B.its",     "/x/z.its",
        "/x/y/a.its",   "/x/y.its",     "/x/y-z/a.its", "/x/Y/b.its",     "/e/b.its",
        "/e/a.its",     "c.its",        "/x/y z/a.it",  "/lib/a.its.its", "/lib/sub/",
        "/lib/a b.st3", "/lib/a_b.st3", "/lib/10.its",  "/lib/9.its",
    };
    sources.emplace_back(u8"/\u00e9/a.its"); // after "/e/a.its", before "/e/b.its"
#ifndef _WIN32
    sources.push_back("/lib/\xff.its");         // not UTF-8
    sources.push_back("/lib/\xef\xbf\xbd.its"); // U+FFFD itself: shown alike
    sources.push_back("/Lib/\xfe/\xff.its");    // a folder that is not UTF-8
#endif
    return sources;
}

} // namespace

class TestFileListModel : public QObject {
    Q_OBJECT

private slots:
    void passesModelTester();
    void sortsCaseInsensitively_data();
    void sortsCaseInsensitively();
    void replaceAllDropsEarlierEntriesAndStatuses();
    void changedTextStaysUntilResort();
    void deleteAtOutsideTheListRemovesNothing();
    void deleteAtRemovesOneEntry();
    void resultsAreOneChangeOverTheirRows();
    void resortMatchesAFreshSort_data();
    void resortMatchesAFreshSort();
    void trickySourcesSortAsEver_data();
    void trickySourcesSortAsEver();
    void resultsStayWithTheirEntries();
    void preparedOnAnotherThread();
    void runEntriesFollowTheList();
};

// Catches broken row signals, bad indexes and data for invalid indexes while
// the list goes through every operation the window uses.
void TestFileListModel::passesModelTester() {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    model.replaceAll({"C:/b.its", "C:/a.its", "C:/c.st3"});
    model.setStatusAt(0, stConverted);
    model.setTextAt(1, "Invalid sample format - C:/b.its");
    model.resort();
    model.deleteAt(1);
    model.deleteAt(5);
    model.replaceAll({});
    model.replaceAll({"x"});
    model.clear();
    QCOMPARE(model.count(), 0);
}

void TestFileListModel::sortsCaseInsensitively_data() {
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("two paths") << QStringList{"C:\\b.its", "C:\\a.its"}
                               << QStringList{"C:\\a.its", "C:\\b.its"};
    QTest::newRow("case ignored") << QStringList{"c:\\Beta.its", "C:\\alpha.its", "C:\\CHARLIE.st3"}
                                  << QStringList{"C:\\alpha.its", "c:\\Beta.its",
                                                 "C:\\CHARLIE.st3"};
    QTest::newRow("failure text after the drive")
        << QStringList{"Invalid sample format - C:\\b.its", "C:\\c.its", "C:\\a.its"}
        << QStringList{"C:\\a.its", "C:\\c.its", "Invalid sample format - C:\\b.its"};
    QTest::newRow("unix paths") << QStringList{"/tmp/Zz.its", "/tmp/aa.its", "/home/x.st3"}
                                << QStringList{"/home/x.st3", "/tmp/aa.its", "/tmp/Zz.its"};
    // Texts equal but for case must still come out in one fixed order.
    QTest::newRow("equal but for case")
        << QStringList{"a.its", "A.its", "a.its"} << QStringList{"A.its", "a.its", "a.its"};
}

void TestFileListModel::sortsCaseInsensitively() {
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);

    FileListModel model;
    model.replaceAll(added);
    QCOMPARE(Texts(model), shown);
}

void TestFileListModel::replaceAllDropsEarlierEntriesAndStatuses() {
    FileListModel model;
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("C:/old%1.its").arg(i);
    model.replaceAll(ten);
    for (int row = 0; row < model.count(); ++row)
        model.setStatusAt(row, stFailed);

    // The same path again must come back pending, not keep its old status.
    model.replaceAll({"C:/z.its", "C:/old3.its", "C:/m.st3"});
    QCOMPARE(Texts(model), (QStringList{"C:/m.st3", "C:/old3.its", "C:/z.its"}));
    for (int row = 0; row < model.count(); ++row)
        QCOMPARE(model.statusAt(row), stPending);
}

void TestFileListModel::changedTextStaysUntilResort() {
    FileListModel model;
    model.replaceAll({"C:\\a.its", "C:\\b.its", "C:\\c.its"});
    model.setStatusAt(0, stConverted);
    model.setStatusAt(1, stFailed);
    model.setStatusAt(2, stSkipped);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    model.setTextAt(1, "Invalid sample format - C:\\b.its");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(model.textAt(1), QStringLiteral("Invalid sample format - C:\\b.its"));
    QCOMPARE(model.statusAt(1), stFailed);

    model.resort();
    QCOMPARE(Texts(model),
             (QStringList{"C:\\a.its", "C:\\c.its", "Invalid sample format - C:\\b.its"}));
    // Each status goes with its entry.
    QCOMPARE(model.statusAt(0), stConverted);
    QCOMPARE(model.statusAt(1), stSkipped);
    QCOMPARE(model.statusAt(2), stFailed);
}

void TestFileListModel::deleteAtOutsideTheListRemovesNothing() {
    FileListModel model;
    model.replaceAll({"a", "b"});
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    for (int row : {-1, 2, 100})
        model.deleteAt(row);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(Texts(model), (QStringList{"a", "b"}));
}

void TestFileListModel::deleteAtRemovesOneEntry() {
    FileListModel model;
    model.replaceAll({"a", "b", "c"});
    model.setStatusAt(2, stConverted);
    model.deleteAt(1);
    QCOMPARE(Texts(model), (QStringList{"a", "c"}));
    QCOMPARE(model.statusAt(1), stConverted);
}

// The results of a hand-over reach the views as one change over the rows
// they cover; each row takes its own status, text and WAVE file, and a
// resort moves entries only after a text has changed.
void TestFileListModel::resultsAreOneChangeOverTheirRows() {
    FileListModel model;
    model.replaceAll({"/s/a.its", "/s/b.its", "/s/c.its", "/s/d.its", "/s/e.it"});
    model.setWavePathAt(2, "/old/c.wav");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.setResults({
        {1, stConverted, {}, "/s/b.wav", -1},
        {2, stSkipped, {}, {}, -1}, // nothing written or kept: the earlier file stays
        {3, stFailed, "Invalid sample format", {}, -1},
        {4, stConverted, {}, "/s/e", 2},      // a module, found at its folder
        {9, stConverted, {}, "/s/x.wav", -1}, // no such row
    });
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>().row(), 1);
    QCOMPARE(changed[0][1].value<QModelIndex>().row(), 4);
    QVERIFY(changed[0][2].value<QList<int>>().contains(FileListModel::StatusRole));
    QCOMPARE(Texts(model), (QStringList{"/s/a.its", "/s/b.its", "/s/c.its",
                                        "Invalid sample format - /s/d.its", "/s/e.it"}));
    const QList<FileStatus> statuses{stPending, stConverted, stSkipped, stFailed, stConverted};
    for (int row = 0; row < model.count(); ++row)
        QCOMPARE(model.statusAt(row), statuses[row]);
    QCOMPARE(model.wavePathAt(1), QStringLiteral("/s/b.wav"));
    QCOMPARE(model.wavePathAt(2), QStringLiteral("/old/c.wav"));
    QCOMPARE(model.wavePathAt(4), QStringLiteral("/s/e"));
    QCOMPARE(model.samplesWrittenAt(4), 2);
    QCOMPARE(model.samplesWrittenAt(1), -1);

    // The failure's text sorts after the paths.
    model.resort();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(Texts(model), (QStringList{"/s/a.its", "/s/b.its", "/s/c.its", "/s/e.it",
                                        "Invalid sample format - /s/d.its"}));

    // Failed again with another message: that message alone. Then mended:
    // the path again, and sorted back.
    model.setResults({{4, stFailed, "Unsupported sample rate", {}, -1}});
    QCOMPARE(model.textAt(4), QStringLiteral("Unsupported sample rate - /s/d.its"));
    model.setResults({{4, stConverted, {}, "/s/d.wav", -1}});
    QCOMPARE(model.textAt(4), QStringLiteral("/s/d.its"));
    model.resort();
    QCOMPARE(Texts(model),
             (QStringList{"/s/a.its", "/s/b.its", "/s/c.its", "/s/d.its", "/s/e.it"}));
    QCOMPARE(model.statusAt(3), stConverted);

    // Statuses alone leave the order as it is: no reset, views keep their place.
    reset.clear();
    model.setResults({{0, stConverted, {}, "/s/a.wav", -1}, {1, stSkipped, {}, {}, -1}});
    model.resort();
    QCOMPARE(reset.count(), 0);
}

void TestFileListModel::resortMatchesAFreshSort_data() {
    QTest::addColumn<QList<int>>("failed"); // rows whose text becomes a failure
    QTest::addColumn<QStringList>("added"); // then added, before the resort

    QTest::newRow("one failure") << QList<int>{7} << QStringList{};
    QTest::newRow("first and last") << QList<int>{0, 39} << QStringList{};
    QTest::newRow("added after a failure")
        << QList<int>{3} << QStringList{"/s/000.its", "/s/07a.its", "/t/z.its", "/a.its"};
    QTest::newRow("added into order") << QList<int>{} << QStringList{"/s/07a.its", "/a.its"};
    QTest::newRow("many failures") << QList<int>{1, 2, 5, 8, 13, 21, 34} << QStringList{"/s/1.it"};
}

// Whichever way resort puts entries back into order (only those moved since
// the last sort, or all of them), the list ends as a fresh sort of the same
// texts, and each status goes with its entry.
void TestFileListModel::resortMatchesAFreshSort() {
    QFETCH(QList<int>, failed);
    QFETCH(QStringList, added);

    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << QStringLiteral("/s/%1.its").arg(i * 3, 3, 10, QChar('0'));
    FileListModel model;
    model.replaceAll(paths);
    for (int row : failed) {
        model.setResults({{row, stFailed, "Invalid sample format", {}, -1}});
        // A later success elsewhere changes no text.
        model.setResults({{(row + 1) % 40, stConverted, {}, {}, -1}});
    }
    model.addPaths(added);
    const QStringList texts = Texts(model);
    QHash<QString, FileStatus> statusOf;
    for (int row = 0; row < model.count(); ++row)
        statusOf.insert(model.textAt(row), model.statusAt(row));

    model.resort();
    FileListModel fresh;
    fresh.replaceAll(texts);
    QCOMPARE(Texts(model), Texts(fresh));
    for (int row = 0; row < model.count(); ++row)
        QCOMPARE(model.statusAt(row), statusOf.value(model.textAt(row)));
}

void TestFileListModel::trickySourcesSortAsEver_data() {
    QTest::addColumn<int>("batches"); // added in that many drops, one after the other
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("one drop") << 1 << 1u;
    QTest::newRow("one drop, other order") << 1 << 7u;
    QTest::newRow("two drops") << 2 << 3u;
    QTest::newRow("a drop per file") << 100 << 5u;
}

// Whatever order and however many drops the sources come in, each is one
// entry, shown as its path is, in the order texts have always had, and
// each entry gives back its own source.
void TestFileListModel::trickySourcesSortAsEver() {
    QFETCH(int, batches);
    QFETCH(unsigned, seed);
    std::vector<std::filesystem::path> sources = TrickySources();
    std::shuffle(sources.begin(), sources.end(), std::mt19937(seed));

    FileListModel model;
    const size_t per =
        (sources.size() + static_cast<size_t>(batches) - 1) / static_cast<size_t>(batches);
    for (size_t from = 0; from < sources.size(); from += per) {
        const size_t to = std::min(sources.size(), from + per);
        std::vector<std::filesystem::path> part(sources.begin() + static_cast<std::ptrdiff_t>(from),
                                                sources.begin() + static_cast<std::ptrdiff_t>(to));
        // Each drop brings a source of the list again: it is not added twice.
        part.push_back(sources.front());
        model.addFiles(NewFiles(part));
    }

    QStringList shown;
    for (const std::filesystem::path& source : sources)
        shown << ShownPath(source);
    QCOMPARE(Texts(model), SortedAsEver(shown));
    std::vector<std::filesystem::path> back;
    for (int row = 0; row < model.count(); ++row) {
        QCOMPARE(ShownPath(model.sourceAt(row)), model.textAt(row));
        back.push_back(model.sourceAt(row));
    }
    std::sort(back.begin(), back.end());
    std::sort(sources.begin(), sources.end());
    QVERIFY(back == sources);

    // A sort from scratch of the same texts agrees.
    FileListModel fresh;
    fresh.replaceAll(Texts(model));
    QCOMPARE(Texts(fresh), Texts(model));
}

// Results, WAVE files beside the source or elsewhere, failure texts and
// container counts stay with their entries through deletions, resorting and
// later results; a deleted entry leaves nothing behind for another.
void TestFileListModel::resultsStayWithTheirEntries() {
    FileListModel model;
    model.addFiles(NewFiles({"/s/a.its", "/s/b.its", "/s/c.it", "/s/d.its", "/t/e.its"}));
    model.setResults({
        {0, stConverted, {}, "/s/a.wav", -1},         // beside its source
        {1, stConverted, {}, "/elsewhere/b.wav", -1}, // renamed away
        {2, stFailed, "No samples", {}, 2, -1, false, {"Sample 3: broken"}},
        {3, stFailed, "Invalid sample format", {}, -1},
        {4, stConverted, {}, "/t/e.wav", -1, -1, true}, // its source removed
    });
    model.deleteAt(3);
    QCOMPARE(model.count(), 4);
    // The deleted entry's side of the table goes to the next entry that
    // needs one, empty.
    model.setResults({{0, stConverted, {}, "/s/a.wav", 3}});
    QCOMPARE(model.samplesWrittenAt(0), 3);
    QCOMPARE(model.data(model.index(0), Qt::ToolTipRole).toString(),
             QStringLiteral("/s/a.its\n3 sample(s) written"));

    model.resort();
    QCOMPARE(Texts(model),
             (QStringList{"/s/a.its", "/s/b.its", "/t/e.its", "No samples - /s/c.it"}));
    QCOMPARE(model.wavePathAt(0), QStringLiteral("/s/a.wav"));
    QCOMPARE(model.wavePathAt(1), QStringLiteral("/elsewhere/b.wav"));
    QCOMPARE(model.wavePathAt(2), QStringLiteral("/t/e.wav"));
    QCOMPARE(model.wavePathAt(3), QString());
    QVERIFY(model.sourceRemovedAt(2));
    QVERIFY(!model.sourceRemovedAt(0));
    QCOMPARE(model.data(model.index(2), Qt::ToolTipRole).toString(),
             QStringLiteral("/t/e.its\nSource removed; its WAVE file is /t/e.wav"));
    QCOMPARE(model.data(model.index(3), Qt::ToolTipRole).toString(),
             QStringLiteral("No samples\n/s/c.it\n2 sample(s) written\nSample 3: broken"));
    QCOMPARE(model.statusAt(3), stFailed);

    // Converted again from elsewhere to beside: the old place is forgotten.
    model.setResults({{1, stConverted, {}, "/s/b.wav", -1}});
    QCOMPARE(model.wavePathAt(1), QStringLiteral("/s/b.wav"));
    // Mended: the path again, its counts gone, back into its place.
    model.setResults({{3, stConverted, {}, "/s/c", 4}});
    model.resort();
    QCOMPARE(Texts(model), (QStringList{"/s/a.its", "/s/b.its", "/s/c.it", "/t/e.its"}));
    QCOMPARE(model.samplesWrittenAt(2), 4);
    QCOMPARE(model.wavePathAt(2), QStringLiteral("/s/c"));
}

// Files made ready on another thread, while the list is only read, come in
// as addFiles() would bring them; a stopped preparation brings nothing.
void TestFileListModel::preparedOnAnotherThread() {
    const std::vector<std::filesystem::path> first{"/m/b.its", "/m/d.its", "/m/f.its"};
    const std::vector<std::filesystem::path> more{"/m/a.its", "/m/d.its", "/m/e.its", "/z.its"};
    FileListModel direct;
    direct.addFiles(NewFiles(first));
    direct.addFiles(NewFiles(more));

    FileListModel model;
    model.addFiles(NewFiles(first));
    FileListModel::Addition addition;
    std::thread worker([&] {
        for (const std::filesystem::path& source : more)
            addition.add(source);
        addition.add("/m/bad.its", "Error opening input file");
        model.prepare(addition);
    });
    worker.join();
    QCOMPARE(addition.size(), size_t{4});
    QCOMPARE(model.addPrepared(std::move(addition)), 4);
    QStringList expected = Texts(direct);
    expected << "Error opening input file - /m/bad.its";
    QCOMPARE(Texts(model), expected);
    QCOMPARE(model.statusAt(model.count() - 1), stFailed);

    FileListModel::Addition stopped;
    stopped.add("/n/new.its");
    std::stop_source stop;
    stop.request_stop();
    model.prepare(stopped, stop.get_token());
    QCOMPARE(model.addPrepared(std::move(stopped)), 0);
    QCOMPARE(Texts(model), expected);
}

// A run's entries are the list's sources in list order, each with its row;
// a source a run removed is left out, and only a failed entry is refused.
void TestFileListModel::runEntriesFollowTheList() {
    FileListModel model;
    model.addFiles(NewFiles({"/a/x.its", "/b/x.its", "/a/y.its", "/a/folder", "/b/z.its"}));
    // Rows: /a/folder, /a/x.its, /a/y.its, /b/x.its, /b/z.its
    model.setResults({{0, stFailed, "Error reading folder", {}, -1},
                      {2, stConverted, {}, "/a/y.wav", -1, -1, true}});
    const std::map<std::filesystem::path, std::string> refusals{
        {"/a/folder", "Error reading folder"}, {"/b/x.its", "not failed, not refused"}};

    batch::EntryList entries;
    std::vector<int> rows;
    model.appendSources(entries, rows, refusals);
    QCOMPARE(rows, (std::vector<int>{0, 1, 3, 4}));
    QCOMPARE(entries.size(), size_t{4});
    const std::vector<std::filesystem::path> expected{"/a/folder", "/a/x.its", "/b/x.its",
                                                      "/b/z.its"};
    for (size_t i = 0; i < entries.size(); ++i) {
        QCOMPARE(entries.Source(i), expected[i]);
        QCOMPARE(entries.Refusal(i) != nullptr, i == 0);
    }
    QCOMPARE(*entries.Refusal(0), std::string("Error reading folder"));
    // Each folder once.
    QCOMPARE(entries.FolderCount(), size_t{2});
}

QTEST_GUILESS_MAIN(TestFileListModel)
#include "TestFileListModel.moc"
