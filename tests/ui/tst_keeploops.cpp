// The Keep Loops and Names option: a check item beside Remove Old Files, off
// at start, that makes the Convert command write the loop and name chunks;
// Keep Instruments, the item after it (its runs: tst_keepinstruments).

#include "FakeUserDialogs.h"
#include "TMain.h"

#include "TestFiles.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

class TestKeepLoops : public QObject {
    Q_OBJECT

private slots:
    void itemSitsBesideRemoveOldFiles();
    void reachesTheConverter();
};

// Keep Loops and Names follows Remove Old Files, Keep Instruments follows it.
void TestKeepLoops::itemSitsBesideRemoveOldFiles() {
    struct Item {
        const char* name;
        const char* text;
        const char* before;
    };
    for (const Item& c : {Item{"KeepLoopsItm", "&Keep Loops and Names", "RemFilesItm"},
                          Item{"KeepInstrumentsItm", "Keep &Instruments", "KeepLoopsItm"}}) {
        FakeUserDialogs dialogs;
        TMain main(dialogs);
        auto* item = main.findChild<QAction*>(QString::fromLatin1(c.name));
        QVERIFY2(item, c.name);
        QCOMPARE(item->text(), QString::fromLatin1(c.text));
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());
        const auto* fileMenu = main.findChild<QMenu*>(QStringLiteral("FileMenu"));
        QVERIFY(fileMenu);
        const auto actions = fileMenu->actions();
        const auto at = actions.indexOf(item);
        QVERIFY(at > 0);
        QCOMPARE(actions[at - 1]->objectName(), QString::fromLatin1(c.before));
    }
}

// With the item checked the WAVE file gets a smpl chunk after its data;
// unchecked it is the 44-byte header and the data.
void TestKeepLoops::reachesTheConverter() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    testfiles::Bytes source = testfiles::ItsFile(0x11, 0x01, 8363, testfiles::Ramp(40));
    testfiles::Put32(source, 52, 4);  // loop begin
    testfiles::Put32(source, 56, 40); // loop end
    const QString its = dir.filePath(QStringLiteral("a.its"));
    const QString wav = dir.filePath(QStringLiteral("a.wav"));

    for (const bool keep : {false, true}) {
        testfiles::WriteFile(QFile::encodeName(its).toStdString(), source);
        QFile::remove(wav);
        FakeUserDialogs dialogs;
        TMain main(dialogs);
        if (keep)
            main.findChild<QAction*>(QStringLiteral("KeepLoopsItm"))->trigger();
        dialogs.openAnswers.push_back(QStringList{its});
        main.AddCmdExecute();
        main.ConvertCmdExecute();
        QTRY_VERIFY(!main.isRunning());
        QVERIFY(dialogs.allAnswered());

        const auto out = testfiles::ReadFile(QFile::encodeName(wav).toStdString());
        QVERIFY(out);
        const auto wave = testfiles::ParseWave(*out);
        QVERIFY(wave);
        QCOMPARE(wave->chunks.count("smpl"), keep ? 1u : 0u);
        QCOMPARE(out->size(), keep ? 44u + 80 + 8 + 60 : 44u + 80);
    }
}

QTEST_MAIN(TestKeepLoops)
#include "tst_keeploops.moc"
