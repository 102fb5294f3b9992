#include "FileListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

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

QTEST_GUILESS_MAIN(TestFileListModel)
#include "TestFileListModel.moc"
