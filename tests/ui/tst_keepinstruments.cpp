// The Keep Instruments option (its menu item: tst_keeploops) makes the Convert
// command write each instrument's SFZ file beside a module's WAVE files,
// counted in the entry's tool tip.

#include "ContainerFiles.h"
#include "FakeUserDialogs.h"
#include "FileListBox.h"
#include "TMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Converts one module twice, first with Keep Instruments off and then on, and compares the files
// written and the entry's tool tip.
class TestKeepInstruments : public QObject {
    Q_OBJECT

private slots:
    void writesTheInstrumentsOfAModule();
};

void TestKeepInstruments::writesTheInstrumentsOfAModule() {
    using namespace testfiles;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    InstrumentSpec lead;
    lead.name = "Lead";
    lead.Map(0, 59, 1).Map(60, 119, 2);
    const Bytes module =
        ItModuleWithInstruments({lead}, {{ItSample(0x01, 0x01, 8363, 20, "Low"), Ramp(20)},
                                         {ItSample(0x01, 0x01, 8363, 20, "High"), Ramp(20)}});
    const QString it = dir.filePath(QStringLiteral("band.it"));

    for (const bool keep : {false, true}) {
        // The module's outputs go into a folder named after it without ".it". Removing the folder
        // first leaves only this pass's files for entryList.
        QDir(dir.filePath(QStringLiteral("band"))).removeRecursively();
        // Written again on each pass, so both passes start from the same source file.
        WriteFile(QFile::encodeName(it).toStdString(), module);
        FakeUserDialogs dialogs;
        TMain main(dialogs);
        if (keep)
            main.findChild<QAction*>(QStringLiteral("KeepInstrumentsItm"))->trigger();
        // The answer the fake open dialog gives to AddCmdExecute; allAnswered later checks that it
        // was taken.
        dialogs.openAnswers.push_back(QStringList{it});
        main.AddCmdExecute();
        main.ConvertCmdExecute();
        // Conversion runs in the background, so QTRY_VERIFY polls until it ends or its timeout
        // passes.
        QTRY_VERIFY(!main.isRunning());
        QVERIFY(dialogs.allAnswered());

        QStringList expected{QStringLiteral("01 - Low.wav"), QStringLiteral("02 - High.wav")};
        if (keep)
            expected.prepend(QStringLiteral("01 - Lead.sfz"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("band"))).entryList(QDir::Files, QDir::Name),
                 expected);
        // Row 0 is the module's only entry, and its tool tip ends with the count line.
        const QString tip = main.fileList()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.endsWith(keep ? QStringLiteral("\n2 sample(s), 1 instrument(s) written")
                                   : QStringLiteral("\n2 sample(s) written")),
                 qPrintable(tip));
    }
}

QTEST_MAIN(TestKeepInstruments)
#include "tst_keepinstruments.moc"
