// The Convert command in the window: the progress bar in place of the status
// line while it runs, the list updated and sorted again afterwards, the
// summary line, and the Remove Old Files option reaching the converter.

#include "FakeUserDialogs.h"
#include "FileListBox.h"
#include "ListContents.h"
#include "TMain.h"

#include "TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Answer = UserDialogs::OverwriteAnswer;

// Notes what the window shows at the moment the overwrite prompt comes.
class WatchingDialogs : public FakeUserDialogs {
public:
    QProgressBar* progressBar = nullptr;
    QStatusBar* statusBar = nullptr;
    struct Seen {
        bool progressVisible, statusVisible;
        int maximum, value;
    };
    QList<Seen> seen;

    OverwriteAnswer AskOverwrite(QWidget* parent, const QString& target) override {
        seen << Seen{progressBar->isVisible(), statusBar->isVisible(), progressBar->maximum(),
                     progressBar->value()};
        return FakeUserDialogs::AskOverwrite(parent, target);
    }
};

// Records the value the progress bar shows each time it is painted.
class PaintWatcher : public QObject {
public:
    QList<int> values;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            values << static_cast<QProgressBar*>(watched)->value();
        return false;
    }
};

const testfiles::Bytes kGood = testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(40));
const testfiles::Bytes kBad(100, 'x');

} // namespace

class TestBatchWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyList();
    void progressBarStandsInForTheStatusLine();
    void failedEntriesMoveWhenTheListIsSorted();
    void abortLeavesTheOrder();
    void removeOldFilesDeletesSources();
    void progressIsPaintedWithoutEvents();

private:
    QString make(const QString& name, const testfiles::Bytes& bytes);
    void fill(const QStringList& names);
    void convert();
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WatchingDialogs> m_dialogs;
    std::unique_ptr<TMain> m_main;
    QProgressBar* m_progressBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
};

void TestBatchWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs = std::make_unique<WatchingDialogs>();
    m_main = std::make_unique<TMain>(*m_dialogs);
    m_progressBar = m_main->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    m_statusBar = m_main->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    QVERIFY(m_progressBar && m_statusBar);
    m_dialogs->progressBar = m_progressBar;
    m_dialogs->statusBar = m_statusBar;
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
}

void TestBatchWindow::cleanup() {
    if (!QTest::currentTestFailed())
        QVERIFY2(m_dialogs->allAnswered(), "a queued answer was never asked for");
    m_main.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestBatchWindow::make(const QString& name, const testfiles::Bytes& bytes) {
    testfiles::WriteFile(QFile::encodeName(path(name)).toStdString(), bytes);
    return path(name);
}

void TestBatchWindow::fill(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names)
        paths << path(name);
    m_dialogs->openAnswers.push_back(paths);
    m_main->AddCmdExecute();
    QCOMPARE(m_main->fileList()->count(), names.size());
}

// Runs Convert as F5 does, through its action.
void TestBatchWindow::convert() {
    auto* action = m_main->findChild<QAction*>(QStringLiteral("ConvertCmd"));
    QVERIFY(action);
    if (action->isEnabled())
        action->trigger();
    else
        m_main->ConvertCmdExecute();
    QVERIFY(!m_progressBar->isVisible());
    QVERIFY(m_statusBar->isVisible());
}

void TestBatchWindow::emptyList() {
    m_main->ConvertCmdExecute();
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 0 file(s) converted"));
    QVERIFY(!m_progressBar->isVisible());
    QVERIFY(m_statusBar->isVisible());
}

void TestBatchWindow::progressBarStandsInForTheStatusLine() {
    make("a.its", kGood);
    make("b.its", kGood);
    make("b.wav", {1});
    make("c.its", kGood);
    fill({"a.its", "b.its", "c.its"});
    m_dialogs->overwriteAnswers.push_back(Answer::Ignore);

    convert();

    QCOMPARE(m_dialogs->overwriteTargets, QStringList{path("b.wav")});
    QCOMPARE(m_dialogs->seen.size(), 1);
    const auto& seen = m_dialogs->seen.first();
    QVERIFY(seen.progressVisible);
    QVERIFY(!seen.statusVisible);
    QCOMPARE(seen.maximum, 3);
    QCOMPARE(m_main->statusText(), QStringLiteral("2 of 3 file(s) converted"));
    QCOMPARE(Statuses(*m_main->fileList()),
             (QList<FileStatus>{stConverted, stSkipped, stConverted}));
    QVERIFY(QFile::exists(path("a.wav")));
    QVERIFY(QFile::exists(path("c.wav")));
    QCOMPARE(QFileInfo(path("b.wav")).size(), 1);
}

// A failure message in front of a path sorts after the paths; the statuses
// go with their entries. The next run prefixes the text again.
void TestBatchWindow::failedEntriesMoveWhenTheListIsSorted() {
    make("a.its", kGood);
    make("b.its", kBad);
    make("c.its", kGood);
    fill({"a.its", "b.its", "c.its"});

    convert();
    QCOMPARE(Texts(*m_main->fileList()), QStringList({path("a.its"), path("c.its"),
                                                      "Invalid sample format - " + path("b.its")}));
    QCOMPARE(Statuses(*m_main->fileList()),
             (QList<FileStatus>{stConverted, stConverted, stFailed}));
    QCOMPARE(m_main->statusText(), QStringLiteral("2 of 3 file(s) converted"));

    // Now a.wav and c.wav exist: both are asked about.
    m_dialogs->overwriteAnswers.push_back(Answer::Ignore);
    convert();
    QCOMPARE(m_dialogs->overwriteTargets, QStringList{path("a.wav")});
    QCOMPARE(Texts(*m_main->fileList()),
             QStringList({path("a.its"), path("c.its"),
                          "Error opening input file - Invalid sample format - " + path("b.its")}));
    QCOMPARE(Statuses(*m_main->fileList()), (QList<FileStatus>{stSkipped, stSkipped, stFailed}));
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted"));
}

// After Abort the list is not sorted again: the failed first entry stays
// first, and entries not reached keep their statuses.
void TestBatchWindow::abortLeavesTheOrder() {
    make("a.its", kBad);
    make("b.its", kGood);
    make("b.wav", {1});
    make("c.its", kGood);
    fill({"a.its", "b.its", "c.its"});
    m_dialogs->overwriteAnswers.push_back(Answer::Abort);

    convert();
    QCOMPARE(Texts(*m_main->fileList()), QStringList({"Invalid sample format - " + path("a.its"),
                                                      path("b.its"), path("c.its")}));
    QCOMPARE(Statuses(*m_main->fileList()), (QList<FileStatus>{stFailed, stPending, stPending}));
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted"));
    QVERIFY(!QFile::exists(path("c.wav")));
}

void TestBatchWindow::removeOldFilesDeletesSources() {
    make("a.its", kGood);
    make("b.its", kBad);
    fill({"a.its", "b.its"});
    m_main->RemFilesItmClick();
    QVERIFY(m_main->removeOldFiles());

    convert();
    QVERIFY(!QFile::exists(path("a.its")));
    QVERIFY(QFile::exists(path("a.wav")));
    QVERIFY(QFile::exists(path("b.its")));
    QCOMPARE(m_main->statusText(), QStringLiteral("1 of 2 file(s) converted"));
}

// The run handles no events, yet the progress bar is painted, ending full.
void TestBatchWindow::progressIsPaintedWithoutEvents() {
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        names << QStringLiteral("s%1.its").arg(i, 2, 10, QChar('0'));
        make(names.last(), kGood);
    }
    fill(names);
    PaintWatcher watcher;
    m_progressBar->installEventFilter(&watcher);

    m_main->ConvertCmdExecute();
    m_progressBar->removeEventFilter(&watcher);

    QVERIFY(!watcher.values.isEmpty());
    QCOMPARE(watcher.values.first(), 0);
    QCOMPARE(watcher.values.last(), 40);
    QCOMPARE(m_main->statusText(), QStringLiteral("40 of 40 file(s) converted"));
}

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
