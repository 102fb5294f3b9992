// The Convert command in the window: the run on its worker thread with the
// window live, the progress bar in place of the status line, the pictures as
// each file is done, Stop and the close box during a run, input made during
// a run, failed entries converted again from their real path, the list sorted
// again afterwards and the summary line.

#include "FakeUserDialogs.h"
#include "FileListBox.h"
#include "FileListModel.h"
#include "ListContents.h"
#include "Paths.h"
#include "TMain.h"
#include "WindowRun.h"

#include "ContainerFiles.h"
#include "TestFiles.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace {

using Answer = UserDialogs::OverwriteAnswer;

const testfiles::Bytes kGood = testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(40));
const testfiles::Bytes kBad(100, 'x');
// Several chunks of WAVE output, so that a conversion can be held inside it.
const testfiles::Bytes kBig = testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(3 << 20));

// A slow source without sleeping: the conversion of the file named `slowName`
// stops after its first chunk of output, with its temporary file written so
// far, until the test lets it go on or the run is stopped. Everything else
// converts as usual.
class SlowSource {
public:
    QString slowName;
    std::atomic<bool> held{false};

    void release() {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

    batch::EntryWorkFactory factory() {
        return [this](const std::filesystem::path& source, const std::filesystem::path& target,
                      SampleConverter& converter) -> std::unique_ptr<batch::EntryWork> {
            auto real = batch::MakeSampleWork(source, target, converter);
            if (ShownPath(source.filename()) != slowName)
                return real;
            return std::make_unique<Held>(std::move(real), *this);
        };
    }

private:
    class Held : public batch::EntryWork {
    public:
        Held(std::unique_ptr<batch::EntryWork> real, SlowSource& slow)
            : m_real(std::move(real)), m_slow(slow) {}
        ConvertStatus Plan(std::vector<std::filesystem::path>& targets) override {
            return m_real->Plan(targets);
        }
        ConvertStatus Write(std::size_t index, const std::filesystem::path& target,
                            const ConvertOptions& options) override {
            ConvertOptions held = options;
            bool first = true;
            held.progress = [&](std::uint64_t done, std::uint64_t total) {
                const auto goOn = [&] {
                    return !options.progress || options.progress(done, total);
                };
                if (!first)
                    return goOn();
                first = false;
                // Held until let go, or until the run's own check says stop.
                return m_slow.wait(goOn);
            };
            return m_real->Write(index, target, held);
        }

    private:
        std::unique_ptr<batch::EntryWork> m_real;
        SlowSource& m_slow;
    };

    // Whether the conversion goes on.
    bool wait(const std::function<bool()>& goOn) {
        std::unique_lock lock(m_mutex);
        held = true;
        for (;;) {
            if (!goOn())
                return false;
            if (m_released)
                return true;
            m_cv.wait_for(lock, std::chrono::milliseconds(5));
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
};

QStringList FolderContents(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

} // namespace

class TestBatchWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void summary();
    void emptyList();
    void progressBarStandsInForTheStatusLine();
    void abortLeavesTheOrder();
    void removeOldFilesDeletesSources();
    void failedEntryIsConvertedAgainFromItsPath();

    void windowStaysLiveDuringARun();
    void inputDuringARunChangesNothing();
    void stopEndsTheRunLikeAbort_data();
    void stopEndsTheRunLikeAbort();
    void stopWhileTheWindowIsDestroyed();
    void moduleConvertsToItsFolder();
    void moduleIsAskedOnce();
    void containerEntryOpensItsFolder();
    void doubleClickOnStopStartsNothing();
    void removedSourcesStayFinished();
    void runTellsScreenReaders();
    void moduleToolTipListsEachFailure();
    void skippedEntrySaysWhy();
    void fileSystemLimitsAreSaidOnce();

private:
    // Replaces the window with a new one; `slow` hands it the test's held
    // source, otherwise it keeps the work it makes by itself.
    void openWindow(bool slow);
    QString make(const QString& name, const testfiles::Bytes& bytes);
    void fill(const QStringList& names);
    // Runs Convert as F5 does, through its action, and waits for its end.
    void convert();
    // Starts Convert over a.its, big.its (held after its first chunk) and
    // c.its, and waits until big.its is held.
    void startHeldRun();
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    QAction* action(const char* name) const {
        return m_main->findChild<QAction*>(QLatin1String(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeUserDialogs> m_dialogs;
    std::unique_ptr<SlowSource> m_slow;
    std::unique_ptr<TMain> m_main;
    QProgressBar* m_progressBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    FileListBox* m_list = nullptr;
};

void TestBatchWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs = std::make_unique<FakeUserDialogs>();
    m_slow = std::make_unique<SlowSource>();
    openWindow(true);
}

void TestBatchWindow::openWindow(bool slow) {
    m_main = std::make_unique<TMain>(*m_dialogs);
    if (slow)
        m_main->setWorkFactory(m_slow->factory());
    m_list = m_main->fileList();
    m_progressBar = m_main->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    m_statusBar = m_main->findChild<QStatusBar*>(QStringLiteral("StatusBar"));
    QVERIFY(m_progressBar && m_statusBar);
    m_main->show();
    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestBatchWindow::cleanup() {
    if (!QTest::currentTestFailed())
        QVERIFY2(m_dialogs->allAnswered(), qPrintable(m_dialogs->unexpected.join(", ")));
    m_slow->release();
    m_main.reset();
    m_slow.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestBatchWindow::make(const QString& name, const testfiles::Bytes& bytes) {
    testfiles::WriteFile(ToPath(path(name)), bytes);
    return path(name);
}

void TestBatchWindow::fill(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names)
        paths << path(name);
    m_dialogs->openAnswers.push_back(paths);
    m_main->AddCmdExecute();
    QCOMPARE(m_list->count(), names.size());
}

void TestBatchWindow::convert() {
    QAction* convertCmd = action("ConvertCmd");
    QVERIFY(convertCmd);
    if (convertCmd->isEnabled())
        convertCmd->trigger();
    else
        m_main->ConvertCmdExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QVERIFY(!m_progressBar->isVisible());
    QVERIFY(m_statusBar->isVisible());
}

void TestBatchWindow::startHeldRun() {
    make("a.its", kGood);
    make("big.its", kBig);
    make("c.its", kGood);
    fill({"a.its", "big.its", "c.its"});
    m_slow->slowName = QStringLiteral("big.its");
    action("ConvertCmd")->trigger();
    QVERIFY(m_main->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(m_slow->held, 20000);
}

void TestBatchWindow::summary() {
    const struct {
        RunTally tally;
        const char* shown;
    } cases[] = {
        {{}, "0 of 0 file(s) converted"},
        {{.converted = 3, .total = 5}, "3 of 5 file(s) converted"},
        {{.converted = 21, .total = 24, .failed = 2, .skipped = 1, .stopped = true},
         "21 of 24 file(s) converted, 2 failed, 1 skipped, stopped"},
        {{.converted = 3, .total = 3, .sourcesRemoved = 3},
         "3 of 3 file(s) converted, 3 source(s) removed"},
        {{.converted = 1, .total = 2, .leftAlone = 4, .aborted = true},
         "1 of 2 file(s) converted, 4 converted before (source removed), aborted"},
    };
    for (const auto& c : cases)
        QCOMPARE(BatchSummary(c.tally), QLatin1String(c.shown));
}

void TestBatchWindow::emptyList() {
    m_main->ConvertCmdExecute();
    QVERIFY(!m_main->isRunning());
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
    struct Seen {
        bool progressVisible, statusVisible;
        QString text;
    };
    QList<Seen> seen;
    m_dialogs->whenAsked = [&] {
        seen << Seen{m_progressBar->isVisible(), m_statusBar->isVisible(), m_progressBar->text()};
    };
    m_dialogs->expectOverwrite(path("b.wav"), Answer::Ignore);

    convert();

    QCOMPARE(seen.size(), 1);
    QVERIFY(seen[0].progressVisible);
    QVERIFY(!seen[0].statusVisible);
    QCOMPARE(seen[0].text, QStringLiteral("Converting file 2 of 3"));
    QCOMPARE(m_main->statusText(), QStringLiteral("2 of 3 file(s) converted, 1 skipped"));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stSkipped, stConverted}));
    QVERIFY(QFile::exists(path("a.wav")));
    QVERIFY(QFile::exists(path("c.wav")));
    QCOMPARE(QFileInfo(path("b.wav")).size(), 1);
}

// After Abort the list is not sorted again: the failed first entry stays
// first, and entries not reached keep their statuses.
void TestBatchWindow::abortLeavesTheOrder() {
    make("a.its", kBad);
    make("b.its", kGood);
    make("b.wav", {1});
    make("c.its", kGood);
    fill({"a.its", "b.its", "c.its"});
    m_list->setStatusAt(2, stSkipped);
    m_dialogs->expectOverwrite(path("b.wav"), Answer::Abort);

    convert();
    QCOMPARE(Texts(*m_list), QStringList({"Invalid sample format - " + path("a.its"), path("b.its"),
                                          path("c.its")}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stFailed, stPending, stSkipped}));
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted, 1 failed, aborted"));
    QVERIFY(!QFile::exists(path("c.wav")));
}

void TestBatchWindow::removeOldFilesDeletesSources() {
    make("a.its", kGood);
    make("b.its", kBad);
    fill({"a.its", "b.its"});
    m_main->RemFilesItmClick();
    QVERIFY(m_main->removeOldFiles());

    convert();
    QCOMPARE(FolderContents(m_dir->path()), (QStringList{"a.wav", "b.its"}));
    QCOMPARE(m_main->statusText(),
             QStringLiteral("1 of 2 file(s) converted, 1 failed, 1 source(s) removed"));
}

// A failed entry shows "message - path" but keeps its real path: the next
// run converts that file again, names the target after it, and a second
// failure shows its own message once.
void TestBatchWindow::failedEntryIsConvertedAgainFromItsPath() {
    make("a.its", kGood);
    make("b.its", kBad);
    make("c.st3", testfiles::St3File(8363, testfiles::Ramp(64)));
    fill({"a.its", "b.its", "c.st3"});

    convert();
    const QString failed = "Invalid sample format - " + path("b.its");
    QCOMPARE(Texts(*m_list), (QStringList{path("a.its"), path("c.st3"), failed}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stFailed}));

    // Still bad, now with a different fault: the new message, not a chain.
    make("b.its", testfiles::ItsFile(0x01, 0x01, 0x80000000u, testfiles::Ramp(10)));
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Ignore);
    convert();
    QCOMPARE(Texts(*m_list), (QStringList{path("a.its"), path("c.st3"),
                                          "Unsupported sample rate - " + path("b.its")}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stSkipped, stSkipped, stFailed}));

    // Mended: converted to b.wav, shown as its path again, sorted back.
    make("b.its", kGood);
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Ignore);
    convert();
    QCOMPARE(Texts(*m_list), (QStringList{path("a.its"), path("b.its"), path("c.st3")}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stSkipped, stConverted, stSkipped}));
    QCOMPARE(m_list->wavePathAt(1), path("b.wav"));
    QCOMPARE(m_main->statusText(), QStringLiteral("1 of 3 file(s) converted, 2 skipped"));
    QCOMPARE(FolderContents(m_dir->path()),
             (QStringList{"a.its", "a.wav", "b.its", "b.wav", "c.st3", "c.wav"}));
}

// While big.its is held, the window handles its events: the first entry's
// picture has changed, the bar has moved inside the big file, the window
// resizes and its menu opens, and Stop stands in for Convert.
void TestBatchWindow::windowStaysLiveDuringARun() {
    startHeldRun();

    QTRY_COMPARE(m_list->statusAt(0), stConverted);
    QCOMPARE(m_list->statusAt(1), stPending);
    QCOMPARE(m_list->statusAt(2), stPending);
    // One entry done and part of the second: more than a third of the bar.
    const int third = m_progressBar->maximum() / 3;
    QTRY_VERIFY(m_progressBar->value() > third);
    QVERIFY(m_progressBar->value() < 2 * third);
    QCOMPARE(m_progressBar->text(), QStringLiteral("Converting file 2 of 3"));
    QVERIFY(m_progressBar->isVisible());
    QVERIFY(!m_statusBar->isVisible());

    const auto* convertBtn = m_main->findChild<QToolButton*>(QStringLiteral("ConvertBtn"));
    const auto* stopBtn = m_main->findChild<QToolButton*>(QStringLiteral("StopBtn"));
    QVERIFY(convertBtn && stopBtn);
    QVERIFY(!convertBtn->isVisible());
    QVERIFY(stopBtn->isVisible() && stopBtn->isEnabled());

    const int listWidth = m_list->width();
    m_main->resize(m_main->width() + 120, m_main->height());
    QTRY_COMPARE(m_list->width(), listWidth + 120);
    auto* fileMenu = m_main->findChild<QMenu*>(QStringLiteral("FileMenu"));
    QVERIFY(fileMenu);
    fileMenu->popup(m_main->mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(fileMenu->isVisible());
    QVERIFY(action("StopCmd")->isVisible() && action("StopCmd")->isEnabled());
    QVERIFY(!action("ConvertCmd")->isVisible());
    fileMenu->close();

    m_slow->release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted"));
    QTRY_VERIFY(convertBtn->isVisible());
    QVERIFY(!stopBtn->isVisible());
}

// Clear, Add (Ctrl+A), Delete, a drop, the entry menu's Remove and the
// options, tried while the run is held: none acts, during the run or after.
void TestBatchWindow::inputDuringARunChangesNothing() {
    startHeldRun();
    make("late.its", kGood);

    for (const char* name :
         {"AddCmd", "ClearCmd", "DelCmd", "ConvertCmd", "RemFilesItm", "KeepLoopsItm"})
        QVERIFY2(!action(name)->isEnabled(), name);
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                m_list->viewport()->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(m_list->viewport(), &menuEvent);
    auto* listMenu = m_main->findChild<QMenu*>(QStringLiteral("ListMenu"));
    QVERIFY(listMenu);
    QTRY_VERIFY(listMenu->isVisible());
    QVERIFY(!listMenu->findChild<QAction*>(QStringLiteral("RemoveItm"))->isEnabled());
    listMenu->close();
    QTRY_VERIFY(!listMenu->isVisible());

    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    m_list->setSelectedIndex(2);
    m_list->setFocus();
    // As the user's input arrives, through the shortcut and mouse handling.
    auto* clearBtn = m_main->findChild<QToolButton*>(QStringLiteral("ClearBtn"));
    QVERIFY(clearBtn);
    QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_list, Qt::Key_F5);
    QTest::keyClick(m_list, Qt::Key_Delete);
    QTest::mouseClick(clearBtn, Qt::LeftButton);
    QCoreApplication::processEvents();
    action("RemFilesItm")->trigger();
    QVERIFY(!m_main->removeOldFiles());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path("late.its"))});
    QDragEnterEvent enter(QPoint(10, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_list->viewport(), &enter);
    QVERIFY(!enter.isAccepted());

    QCOMPARE(m_list->count(), 3);
    m_slow->release();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QCoreApplication::processEvents();

    QCOMPARE(Texts(*m_list), (QStringList{path("a.its"), path("big.its"), path("c.its")}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted"));
    QVERIFY(m_dialogs->openInitialFiles.size() == 1); // the fill only
    QVERIFY(!m_main->removeOldFiles());

    // The same input acts once the run is over: the open dialog, a new run
    // (asking about the WAVE files now there), Delete, and Clear.
    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    m_list->setFocus();
    m_list->setSelectedIndex(2);
    m_dialogs->openAnswers.push_back(std::nullopt);
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Abort);
    QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(m_dialogs->openInitialFiles.size(), 2);
    // Convert takes keys again a double-click interval after the run.
    QTRY_VERIFY(action("ConvertCmd")->isEnabled());
    QTest::keyClick(m_list, Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted, aborted"));
    QTest::keyClick(m_list, Qt::Key_Delete);
    QCOMPARE(m_list->count(), 2);
    QTest::mouseClick(clearBtn, Qt::LeftButton);
    QCOMPARE(m_list->count(), 0);
}

void TestBatchWindow::stopEndsTheRunLikeAbort_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop button") << "button";
    QTest::newRow("File menu item") << "menu";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close";
}

// Stopped inside big.its, whose old target was to be replaced and whose
// source was to be removed: the old target stays, the source stays, no
// temporary file is left, the entry keeps its earlier status, c.its is not
// reached and the list is not sorted again.
void TestBatchWindow::stopEndsTheRunLikeAbort() {
    QFETCH(QString, how);
    make("a.its", kGood);
    make("big.its", kBig);
    make("big.wav", {'o', 'l', 'd'});
    make("c.its", kGood);
    fill({"a.its", "big.its", "c.its"});
    m_list->setStatusAt(1, stSkipped);
    m_main->RemFilesItmClick();
    m_slow->slowName = QStringLiteral("big.its");
    m_dialogs->expectOverwrite(path("big.wav"), Answer::Yes);
    action("ConvertCmd")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_slow->held, 20000);

    if (how == "button") {
        auto* stopBtn = m_main->findChild<QToolButton*>(QStringLiteral("StopBtn"));
        QVERIFY(stopBtn && stopBtn->isVisible());
        QTest::mouseClick(stopBtn, Qt::LeftButton);
    } else if (how == "menu") {
        auto* fileMenu = m_main->findChild<QMenu*>(QStringLiteral("FileMenu"));
        QVERIFY(fileMenu && fileMenu->actions().contains(action("StopCmd")));
        QVERIFY(action("StopCmd")->isEnabled());
        action("StopCmd")->trigger();
    } else if (how == "Esc") {
        QTest::keyClick(m_list, Qt::Key_Escape);
    } else {
        // Refused for now: the window closes once the run has stopped.
        QVERIFY(!m_main->close());
        QVERIFY(m_main->isVisible());
    }
    // Held until the stop is seen: nothing else lets it go.
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);

    QCOMPARE(Texts(*m_list), (QStringList{path("a.its"), path("big.its"), path("c.its")}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stSkipped, stPending}));
    QCOMPARE(m_main->statusText(),
             QStringLiteral("1 of 3 file(s) converted, 1 source(s) removed, stopped"));
    QCOMPARE(FolderContents(m_dir->path()), (QStringList{"a.wav", "big.its", "big.wav", "c.its"}));
    const auto old = testfiles::ReadFile(ToPath(path("big.wav")));
    QVERIFY(old);
    QCOMPARE(old->size(), 3u);
    QCOMPARE(m_main->isVisible(), how != "close");
}

// A window destroyed mid-run (the program quitting) stops its run first and
// leaves no temporary file.
void TestBatchWindow::stopWhileTheWindowIsDestroyed() {
    startHeldRun();
    m_main.reset();
    QCOMPARE(FolderContents(m_dir->path()), (QStringList{"a.its", "a.wav", "big.its", "c.its"}));
}

// A module converts to the folder named after it, one WAVE file per sample
// with data; a second run asks once about the module's WAVE files that
// exist, and the answer holds for each of them.
void TestBatchWindow::moduleConvertsToItsFolder() {
    using namespace testfiles;
    openWindow(false);
    make("song.it", ItModule({{ItSample(0x01, 0x01, 8363, 40, "Kick"), Ramp(40)},
                              {},
                              {ItSample(0x01, 0x01, 8363, 30, "Snare"), Ramp(30)}}));
    fill({"song.it"});
    const QString kick = path("song/01 - Kick.wav"), snare = path("song/03 - Snare.wav");

    convert();
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stConverted});
    QCOMPARE(FolderContents(path("song")), (QStringList{"01 - Kick.wav", "03 - Snare.wav"}));
    const qint64 kickSize = QFileInfo(kick).size(), snareSize = QFileInfo(snare).size();
    QCOMPARE(kickSize, 44 + 2 * 40);
    QCOMPARE(snareSize, 44 + 2 * 30);

    // One question for the module, whatever the number of its files.
    const auto question = [&](int existing) {
        return ContainerQuestionText(path("song.it"), path("song"), existing, 2);
    };
    make("song/01 - Kick.wav", {1});
    make("song/03 - Snare.wav", {1});
    m_dialogs->expectContainer(question(2), Answer::Yes);
    convert();
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stConverted});
    QCOMPARE(QFileInfo(kick).size(), kickSize);
    QCOMPARE(QFileInfo(snare).size(), snareSize);

    // All: replaced without another question.
    make("song/03 - Snare.wav", {1});
    m_dialogs->expectContainer(question(2), Answer::All);
    convert();
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stConverted});
    QCOMPARE(QFileInfo(snare).size(), snareSize);
    QCOMPARE(m_dialogs->asked.size(), 2);
    QCOMPARE(m_main->statusText(), QStringLiteral("1 of 1 file(s) converted"));
}

// The answers to the one question about a module: No with another folder
// writes every file there; No without one keeps the files that exist and
// writes the others; Ignore keeps them and answers for the next module too;
// Abort ends the run. A loose sample keeps its own question.
void TestBatchWindow::moduleIsAskedOnce() {
    using namespace testfiles;
    openWindow(false);
    const auto module = [&](const QString& name) {
        make(name, ItModule({{ItSample(0x01, 0x01, 8363, 40, "Kick"), Ramp(40)},
                             {ItSample(0x01, 0x01, 8363, 30, "Snare"), Ramp(30)}}));
    };
    module("a.it");
    module("b.it");
    make("c.its", kGood);
    fill({"a.it", "b.it", "c.its"});
    convert();
    QCOMPARE(FolderContents(path("a")), (QStringList{"01 - Kick.wav", "02 - Snare.wav"}));
    const auto question = [&](const char* name, const QString& folder, int existing) {
        return ContainerQuestionText(path(name), folder, existing, 2);
    };
    const auto remove = [&](const QString& name) { QVERIFY(QFile::remove(path(name))); };

    // No, then another folder: both files go there, the old ones stay.
    remove("a/02 - Snare.wav");
    QVERIFY(QDir().mkpath(path("elsewhere")));
    m_dialogs->expectContainer(question("a.it", path("a"), 1), Answer::No);
    m_dialogs->expectRenameFolder(path("a"), path("elsewhere"));
    // No, cancelled: the existing file is kept, the missing one written.
    remove("b/01 - Kick.wav");
    m_dialogs->expectContainer(question("b.it", path("b"), 1), Answer::No);
    m_dialogs->expectRenameFolder(path("b"), QString());
    m_dialogs->expectOverwrite(path("c.wav"), Answer::Yes);
    convert();
    QCOMPARE(FolderContents(path("elsewhere")), (QStringList{"01 - Kick.wav", "02 - Snare.wav"}));
    QCOMPARE(FolderContents(path("a")), QStringList{"01 - Kick.wav"});
    QCOMPARE(FolderContents(path("b")), (QStringList{"01 - Kick.wav", "02 - Snare.wav"}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted"));

    // Ignore: this module's files and the next one's are kept unasked; the
    // loose sample's existing target too.
    m_dialogs->expectContainer(question("a.it", path("a"), 1), Answer::Ignore);
    convert();
    QCOMPARE(FolderContents(path("a")), (QStringList{"01 - Kick.wav", "02 - Snare.wav"}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stSkipped, stSkipped}));

    // Abort at the first: nothing more happens.
    m_dialogs->expectContainer(question("a.it", path("a"), 2), Answer::Abort);
    convert();
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted, aborted"));
}

// A module's entry stands for its folder: a double click and Show in Folder
// open the folder, also when the run kept every file in it, and the tool tip
// says how many samples the last run wrote. A loose file next to it keeps its
// WAVE file and a tool tip without a count.
void TestBatchWindow::containerEntryOpensItsFolder() {
    using namespace testfiles;
    openWindow(false);
    make("a.its", kGood);
    make("song.s3m", S3mModule({{S3mSample(1, 0, 8363, 20, "Bass"), Ramp(20)},
                                {S3mSample(1, 0, 8363, 20, "Lead"), Ramp(20)}},
                               2));
    fill({"a.its", "song.s3m"});
    const auto tip = [&](int row) {
        return m_list->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    };
    const auto opened = [&](int row) {
        m_dialogs->openedFiles.clear();
        m_main->FileListBoxDblClick(m_list->model()->index(row, 0));
        m_list->setSelectedIndex(row);
        m_main->ShowFolderItmClick();
        return m_dialogs->openedFiles;
    };

    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted}));
    QCOMPARE(FolderContents(path("song")), (QStringList{"01 - Bass.wav", "02 - Lead.wav"}));
    QCOMPARE(tip(0), path("a.its"));
    QCOMPARE(tip(1), path("song.s3m") + "\n2 sample(s) written");
    QCOMPARE(opened(0), (QStringList{path("a.wav"), m_dir->path()}));
    QCOMPARE(opened(1), (QStringList{path("song"), path("song")}));

    // Ignore keeps both WAVE files of the module: nothing written, the same
    // folder.
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Yes);
    m_dialogs->expectContainer(ContainerQuestionText(path("song.s3m"), path("song"), 2, 2),
                               Answer::Ignore);
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stSkipped}));
    QCOMPARE(tip(1), path("song.s3m") + "\n0 sample(s) written");
    QCOMPARE(opened(1), (QStringList{path("song"), path("song")}));
}

// Stop clicked twice 250 ms apart, as a hurried user double-clicks: the first
// click stops the run and Convert takes Stop's place under the mouse; the
// second click, and F5 right after, start nothing. Convert works again once
// the double-click interval has passed.
void TestBatchWindow::doubleClickOnStopStartsNothing() {
    QVERIFY(QApplication::doubleClickInterval() > 250);
    startHeldRun();
    auto* stopBtn = m_main->findChild<QToolButton*>(QStringLiteral("StopBtn"));
    auto* convertBtn = m_main->findChild<QToolButton*>(QStringLiteral("ConvertBtn"));
    QVERIFY(stopBtn && convertBtn);
    // Where Stop is once the tool bar has laid it out in Convert's place.
    const auto stopCentre = [&] { return stopBtn->mapTo(m_main.get(), stopBtn->rect().center()); };
    QTRY_COMPARE(m_main->childAt(stopCentre()), static_cast<QWidget*>(stopBtn));
    const QPoint at = stopCentre();

    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QTest::mouseClick(stopBtn, Qt::LeftButton);
    // The second click comes 250 ms after the first, or at once when the
    // run took longer to end: either way within the interval after the end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QTest::qWait(std::max<int>(0, 250 - int(sinceFirst.elapsed())));
    // Convert takes Stop's place once the tool bar's layout has run, which a
    // busy machine may not have done yet.
    QTRY_COMPARE_WITH_TIMEOUT(m_main->childAt(at), static_cast<QWidget*>(convertBtn), 100);
    QWidget* under = m_main->childAt(at);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(m_main.get(), at));
    QTest::keyClick(m_list, Qt::Key_F5);
    QVERIFY(!m_main->isRunning());
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stPending, stPending}));
    QCOMPARE(m_main->statusText(), QStringLiteral("1 of 3 file(s) converted, stopped"));

    QTRY_VERIFY(convertBtn->isEnabled());
    m_slow->release();
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Yes);
    QTest::mouseClick(convertBtn, Qt::LeftButton);
    QVERIFY(m_main->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted"));
}

// Remove Old Files: each entry whose source went is marked so (picture, tool
// tip, screen reader) and a later Convert leaves it alone, a module as a
// loose sample: no question, no failure, no change. An entry added since is
// converted as usual.
void TestBatchWindow::removedSourcesStayFinished() {
    using namespace testfiles;
    openWindow(false);
    make("a.its", kGood);
    make("b.its", kGood);
    make("song.it", ItModule({{ItSample(0x01, 0x01, 8363, 40, "Kick"), Ramp(40)}}));
    fill({"a.its", "b.its", "song.it"});
    const auto data = [&](int row, int role) { return m_list->model()->index(row, 0).data(role); };
    QCOMPARE(data(0, FileListModel::MarksRole).toInt(), int(FileListModel::NoMark));
    QCOMPARE(data(2, FileListModel::MarksRole).toInt(), int(FileListModel::ContainerMark));

    m_main->RemFilesItmClick();
    convert();
    m_main->RemFilesItmClick();
    QCOMPARE(FolderContents(m_dir->path()), (QStringList{"a.wav", "b.wav", "song"}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted, 3 source(s) removed"));
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_list->sourceRemovedAt(row));
    QCOMPARE(data(0, Qt::ToolTipRole).toString(),
             path("a.its") + "\nSource removed; its WAVE file is " + path("a.wav"));
    QCOMPARE(data(2, Qt::ToolTipRole).toString(),
             path("song.it") + "\n1 sample(s) written\nSource removed; its WAVE files are in " +
                 path("song"));
    QCOMPARE(data(0, FileListModel::MarksRole).toInt(), int(FileListModel::SourceRemovedMark));
    QCOMPARE(data(2, FileListModel::MarksRole).toInt(),
             FileListModel::ContainerMark | FileListModel::SourceRemovedMark);
    QCOMPARE(data(0, Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Converted, source removed"));
    QCOMPARE(data(2, Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Module or instrument, Converted, source removed"));

    const QStringList texts = Texts(*m_list);
    convert(); // the fake dialogs fail the test on any question
    QCOMPARE(Texts(*m_list), texts);
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(),
             QStringLiteral("0 of 0 file(s) converted, 3 converted before (source removed)"));

    make("c.its", kGood);
    m_list->addPaths({path("c.its")});
    convert();
    QCOMPARE(Statuses(*m_list),
             (QList<FileStatus>{stConverted, stConverted, stConverted, stConverted}));
    QVERIFY(!m_list->sourceRemovedAt(2));
    QVERIFY(QFile::exists(path("c.its")));
    QCOMPARE(m_main->statusText(),
             QStringLiteral("1 of 1 file(s) converted, 3 converted before (source removed)"));
}

// What a screen reader finds: the progress bar's figure and text during a
// run, the status line's text after it.
void TestBatchWindow::runTellsScreenReaders() {
    startHeldRun();
    QTRY_COMPARE(m_progressBar->format(), QStringLiteral("Converting file 2 of 3"));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(m_progressBar);
    QVERIFY(bar && bar->valueInterface());
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Conversion progress"));
    QCOMPARE(bar->text(QAccessible::Description), QStringLiteral("Converting file 2 of 3"));
    QCOMPARE(bar->valueInterface()->currentValue().toInt(), m_progressBar->value());
    QVERIFY(m_progressBar->value() > 0);

    m_main->StopCmdExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
    auto* label = m_statusBar->findChild<QLabel*>(QStringLiteral("StatusText"));
    QVERIFY(label);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(label);
    QVERIFY(line);
    QCOMPARE(line->text(QAccessible::Name), QStringLiteral("1 of 3 file(s) converted, stopped"));
    QCOMPARE(line->text(QAccessible::Description), QStringLiteral("Status"));
}

// A module with two samples it cannot write: the entry fails with the
// first one's message, and its tool tip, shown although the row fits,
// lists each of them.
void TestBatchWindow::moduleToolTipListsEachFailure() {
    using namespace testfiles;
    openWindow(false);
    // Three slots claimed, two in the file; the first one's data pointer
    // lies beyond the end.
    Bytes module = ItModule({{ItSample(0x01, 0x01, 8363, 40, "Kick"), Ramp(40)},
                             {ItSample(0x01, 0x01, 8363, 30, "Snare"), Ramp(30)}},
                            3);
    Put32(module, 0xC0 + 4 * 2 + 0x48, 0x00FFFFFF); // after the table of two
    make("song.it", module);
    fill({"song.it"});
    convert();
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stFailed});
    const QModelIndex entry = m_list->model()->index(0, 0);
    QCOMPARE(entry.data(Qt::ToolTipRole).toString(),
             "Sample lies outside the file\n" + path("song.it") +
                 "\n1 sample(s) written\nSample 1: Sample lies outside the file"
                 "\nSample 3: Sample lies outside the file");
    QVERIFY(entry.data(FileListModel::HasDetailsRole).toBool());
    QCOMPARE(entry.data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Module or instrument, Failed"));
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 1 file(s) converted, 1 failed"));
}

// A module or an instrument with no sample to write is skipped, and its tool
// tip says why; its text stays its path, and Remove Old Files leaves it. A
// file skipped because its WAVE file was kept has no such line.
void TestBatchWindow::skippedEntrySaysWhy() {
    using namespace testfiles;
    openWindow(false);
    make("b.its", kGood);
    make("b.wav", {1});
    make("empty.iti", ItInstrument({}));
    make("slots.it", ItModule({{}, {}}));
    fill({"b.its", "empty.iti", "slots.it"});
    m_dialogs->expectOverwrite(path("b.wav"), Answer::Ignore);
    m_main->RemFilesItmClick();
    convert();
    m_main->RemFilesItmClick();

    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stSkipped, stSkipped, stSkipped}));
    QCOMPARE(Texts(*m_list), (QStringList{path("b.its"), path("empty.iti"), path("slots.it")}));
    const auto tip = [&](int row) {
        return m_list->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    };
    QCOMPARE(tip(0), path("b.its"));
    QCOMPARE(tip(1), path("empty.iti") + "\n0 sample(s) written\nNo samples to write");
    QCOMPARE(tip(2), path("slots.it") + "\n0 sample(s) written\nNo samples to write");
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 3 file(s) converted, 3 skipped"));
    QCOMPARE(FolderContents(m_dir->path()),
             (QStringList{"b.its", "b.wav", "empty.iti", "slots.it"}));
}

// What a file system refused, as the file layer notes it while a file is
// written (here for every file), is said on the first entry that met it,
// once a run.
void TestBatchWindow::fileSystemLimitsAreSaidOnce() {
    class Noted : public batch::EntryWork {
    public:
        explicit Noted(std::unique_ptr<batch::EntryWork> real) : m_real(std::move(real)) {}
        ConvertStatus Plan(std::vector<std::filesystem::path>& targets) override {
            return m_real->Plan(targets);
        }
        ConvertStatus Write(std::size_t index, const std::filesystem::path& target,
                            const ConvertOptions& options) override {
            const ConvertStatus status = m_real->Write(index, target, options);
            NoteFileSystemLimits({.lookThenRename = true, .folder = target.parent_path()});
            return status;
        }

    private:
        std::unique_ptr<batch::EntryWork> m_real;
    };
    openWindow(false);
    m_main->setWorkFactory([](const std::filesystem::path& source,
                              const std::filesystem::path& target, SampleConverter& converter) {
        return std::make_unique<Noted>(batch::MakeSampleWork(source, target, converter));
    });
    make("a.its", kGood);
    make("b.its", kGood);
    fill({"a.its", "b.its"});
    const auto tip = [&](int row) {
        return m_list->model()->index(row, 0).data(Qt::ToolTipRole).toString();
    };
    const QString note = "\nThe file system of " + m_dir->path() +
                         " cannot rename without replacing or make hard links: files were put "
                         "in place by a look at the name and a rename (see docs/reliability.md)";

    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted}));
    QCOMPARE(tip(0), path("a.its") + note);
    QCOMPARE(tip(1), path("b.its"));
    // A new run says it again.
    m_dialogs->expectOverwrite(path("a.wav"), Answer::All);
    convert();
    QCOMPARE(tip(0), path("a.its") + note);
    QCOMPARE(tip(1), path("b.its"));
}

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
