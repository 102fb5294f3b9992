#include "FileListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QTest>
#include <vector>

namespace {

QStringList Texts(const FileListModel& model) {
    QStringList texts;
    for (int row = 0; row < model.count(); ++row)
        texts << model.textAt(row);
    return texts;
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

QTEST_GUILESS_MAIN(TestFileListModel)
#include "TestFileListModel.moc"
