// The window in daily use: files and folders dropped onto it, the WAVE file
// each converted entry remembers, the entry menu, double click and Enter, tool
// tips for cut-off rows, and what the keyboard and screen readers reach.

#include "DroppedFiles.h"
#include "FakeUserDialogs.h"
#include "FileListBox.h"
#include "FileListModel.h"
#include "HelpPage.h"
#include "ListContents.h"
#include "Paths.h"
#include "TMain.h"

#include "TestFiles.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Answer = UserDialogs::OverwriteAnswer;

const testfiles::Bytes kGood = testfiles::ItsFile(0x01, 0x01, 8363, testfiles::Ramp(40));
const testfiles::Bytes kBad(100, 'x');

QList<QUrl> LocalUrls(const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

// The items of `menu` that are enabled, by object name, separators left out.
QStringList EnabledItems(const QMenu& menu) {
    QStringList names;
    for (const QAction* item : menu.actions()) {
        if (!item->isSeparator() && item->isEnabled())
            names << item->objectName();
    }
    return names;
}

} // namespace

class TestDailyUse : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedFilesAndFolders();
    void dropAddsToTheList();
    void dropLeavesDuplicatesOut();
    void dropKeepsEveryName();
    void dropRefused_data();
    void dropRefused();
    void dropDuringARunIsRefused();
    void addPathsPlacesNewEntries_data();
    void addPathsPlacesNewEntries();
    void addPathsKeepsSelectedAndTopEntries_data();
    void addPathsKeepsSelectedAndTopEntries();

    void entryRemembersItsWaveFile();
    void entryMenuItems_data();
    void entryMenuItems();
    void menuKeysOpenTheEntryMenu_data();
    void menuKeysOpenTheEntryMenu();
    void openersGetThePath();
    void openersWithoutADesktopOpener();
    void failuresOneKeyApart();
    void addFolderFromTheKeyboard();
    void failedFolderIsReadAgain();
    void unreadableFolderStaysAFolderFailure();
    void removeFromListShowsTheCount();

    void toolTipOnlyForCutOffRows_data();
    void toolTipOnlyForCutOffRows();
    void cutShortSampleSaysSo();

    void controlsHaveAccessibleNames();
    void menusHaveDistinctMnemonics();
    void listHasTheFocus();

private:
    QString make(const QString& name, const testfiles::Bytes& bytes = kGood);
    QString path(const QString& name) const { return m_dir->path() + '/' + name; }
    void fill(const QStringList& paths);
    void convert();
    // Delivers a drag of `data` over the list and drops it there, the way
    // the platform does: the events go to the list and travel up to the
    // window. Returns whether the drag was accepted.
    bool drop(const QMimeData& data, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction);
    bool dropPaths(const QStringList& paths);
    QPoint rowCentre(int row) const;
    void doubleClick(int row);
    QMenu* openEntryMenu(int row);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeUserDialogs> m_dialogs;
    std::unique_ptr<TMain> m_main;
    FileListBox* m_list = nullptr;
};

void TestDailyUse::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_dialogs = std::make_unique<FakeUserDialogs>();
    m_main = std::make_unique<TMain>(*m_dialogs);
    m_list = m_main->fileList();
    m_main->show();
    QApplication::setActiveWindow(m_main.get());
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestDailyUse::cleanup() {
    if (!QTest::currentTestFailed())
        QVERIFY2(m_dialogs->allAnswered(), "a queued answer was never asked for");
    QToolTip::hideText();
    m_main.reset();
    m_dialogs.reset();
    m_dir.reset();
}

QString TestDailyUse::make(const QString& name, const testfiles::Bytes& bytes) {
    const QString file = path(name);
    QDir().mkpath(QFileInfo(file).path());
    testfiles::WriteFile(QFile::encodeName(file).toStdString(), bytes);
    return file;
}

void TestDailyUse::fill(const QStringList& paths) {
    m_dialogs->openAnswers.push_back(paths);
    m_main->AddCmdExecute();
    QCOMPARE(m_list->count(), paths.size());
}

void TestDailyUse::convert() {
    m_main->ConvertCmdExecute();
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->isRunning(), 20000);
}

bool TestDailyUse::drop(const QMimeData& data, Qt::DropActions actions) {
    QWidget* target = m_list->viewport();
    const QPoint at(10, 5);
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    // Whatever the source offers, the files are only read.
    if (enter.dropAction() != Qt::CopyAction && enter.dropAction() != Qt::LinkAction)
        return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent dropped(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return move.isAccepted() && dropped.isAccepted() && dropped.dropAction() != Qt::MoveAction;
}

bool TestDailyUse::dropPaths(const QStringList& paths) {
    QMimeData data;
    data.setUrls(LocalUrls(paths));
    return drop(data);
}

QPoint TestDailyUse::rowCentre(int row) const {
    return m_list->visualRect(m_list->entries()->index(row)).center();
}

// A double click as the platform delivers it: a press and a release, then
// the double-click event and a release.
void TestDailyUse::doubleClick(int row) {
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowCentre(row));
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, rowCentre(row));
}

// Right-clicks the row (or, for -1, below the last row) and returns the
// menu that opened.
QMenu* TestDailyUse::openEntryMenu(int row) {
    const QPoint at = row >= 0 ? rowCentre(row) : QPoint(40, m_list->viewport()->height() - 4);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(m_list->viewport(), &event);
    auto* menu = m_main->findChild<QMenu*>(QStringLiteral("ListMenu"));
    if (menu && !menu->isVisible())
        return nullptr;
    return menu;
}

// Folders give their sample files at every depth, in any case of the
// extension; files given by name are taken whatever their name.
void TestDailyUse::droppedFilesAndFolders() {
    const QStringList inFolder{make("lib/B.ITS"), make("lib/sub/c.st3"),
                               make("lib/sub/deeper/d.S3i"), make("lib/.hidden/e.its")};
    make("lib/sub/notes.txt");
    make("lib/x.wav");
    make("lib/its"); // the extension needs its dot
    const QString loose = make("readme.txt");
    QVERIFY(QFile::link(path("lib"), path("lib/sub/loop"))); // not followed

    const QList<QUrl> urls = LocalUrls({path("lib"), loose, path("missing.its")})
                             << QUrl(QStringLiteral("https://example.org/f.its"));
    QStringList found;
    for (const FileListModel::NewFile& file : DroppedFiles(urls)) {
        QCOMPARE(file.failure, QString());
        found << ShownPath(file.source);
    }
    found.sort();
    QStringList expected = inFolder;
    expected << loose;
    expected.sort();
    QCOMPARE(found, expected);
}

void TestDailyUse::dropAddsToTheList() {
    const QString a = make("a.its");
    const QString z = make("z.its", kBad);
    fill({a, z});
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stFailed}));
    const QString failed = "Invalid sample format - " + z;
    QCOMPARE(Texts(*m_list), (QStringList{a, failed}));
    m_list->setSelectedIndex(1);

    const QString loose = make("m.its");
    const QStringList deep{make("lib/b.st3"), make("lib/sub/y.its")};
    make("lib/sub/skip.txt");
    QVERIFY(dropPaths({path("lib"), loose}));

    // New entries at their places, existing ones with their statuses; the
    // failed text sorts after the paths.
    QCOMPARE(Texts(*m_list), (QStringList{a, deep[0], deep[1], loose, failed}));
    QCOMPARE(Statuses(*m_list),
             (QList<FileStatus>{stConverted, stPending, stPending, stPending, stFailed}));
    QCOMPARE(m_main->statusText(), QStringLiteral("5 file(s)"));
    // The selection stays on its entry.
    QCOMPARE(m_list->selectedIndex(), 4);

    // Add still replaces the whole list.
    fill({loose});
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stPending});
}

// Dropping what the list holds adds nothing, also for an entry whose text
// a failure has changed, and a file both dropped and found in its dropped
// folder comes once.
void TestDailyUse::dropLeavesDuplicatesOut() {
    const QString a = make("lib/a.its");
    const QString bad = make("lib/bad.its", kBad);
    fill({a, bad});
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stFailed}));

    QVERIFY(dropPaths({path("lib"), a, bad, path("lib")}));
    QCOMPARE(m_list->count(), 2);
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stFailed}));
    QCOMPARE(m_main->statusText(), QStringLiteral("2 file(s)"));

    const QString c = make("lib/c.its");
    QVERIFY(dropPaths({c, path("lib"), c}));
    QCOMPARE(Texts(*m_list), (QStringList{a, c, "Invalid sample format - " + bad}));
}

// A dropped folder lists every file whatever bytes its name holds: two names
// shown alike stay two entries, each converted from its own file. A dropped
// file that cannot be read is listed as failed, not left out.
void TestDailyUse::dropKeepsEveryName() {
#ifdef _WIN32
    QSKIP("file names are UTF-16 on Windows");
#else
    const std::filesystem::path lib = ToPath(path("lib"));
    std::filesystem::create_directories(lib);
    const std::filesystem::path latin1 = lib / "\xff.its";              // not UTF-8
    const std::filesystem::path replacement = lib / "\xef\xbf\xbd.its"; // U+FFFD itself
    testfiles::WriteFile(latin1, kGood);
    testfiles::WriteFile(replacement, kBad);
    const QString pipe = path("pipe.its");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    QVERIFY(dropPaths({path("lib"), pipe}));
    const QString shown = path("lib/") + QChar(0xFFFD) + ".its";
    QCOMPARE(m_list->count(), 3);
    QCOMPARE(Texts(*m_list), (QStringList{shown, shown, "Error opening input file - " + pipe}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stPending, stPending, stFailed}));
    std::set<std::filesystem::path> sources;
    for (int row = 0; row < m_list->count(); ++row)
        sources.insert(m_list->sourceAt(row));
    QCOMPARE(sources, (std::set<std::filesystem::path>{latin1, replacement, ToPath(pipe)}));
    // Dropped again: nothing new.
    QVERIFY(dropPaths({path("lib"), pipe}));
    QCOMPARE(m_list->count(), 3);

    convert();
    QVERIFY(std::filesystem::is_regular_file(lib / "\xff.wav"));
    QVERIFY(!std::filesystem::exists(lib / "\xef\xbf\xbd.wav"));
    QCOMPARE(Texts(*m_list), (QStringList{shown, "Error opening input file - " + pipe,
                                          "Invalid sample format - " + shown}));
    QCOMPARE(m_list->sourceAt(0), latin1);
    QCOMPARE(m_main->statusText(), QStringLiteral("1 of 3 file(s) converted, 2 failed"));
#endif
}

void TestDailyUse::dropRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("remote files only") << "remote";
    QTest::newRow("text, no files") << "text";
    QTest::newRow("the source offers a move only") << "move";
}

void TestDailyUse::dropRefused() {
    QFETCH(QString, kind);
    const QString a = make("a.its");
    QMimeData data;
    Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    if (kind == "remote")
        data.setUrls({QUrl(QStringLiteral("https://example.org/a.its"))});
    else if (kind == "text")
        data.setText(a);
    else
        data.setUrls(LocalUrls({a}));
    if (kind == "move")
        actions = Qt::MoveAction;

    QVERIFY(!drop(data, actions));
    QCOMPARE(m_list->count(), 0);
    QCOMPARE(m_main->statusText(), QString());
}

// A drop while Convert runs would shift the rows under the run.
void TestDailyUse::dropDuringARunIsRefused() {
    const QString a = make("a.its");
    make("a.wav", {1});
    const QString b = make("b.its");
    const QString late = make("0.its");
    fill({a, b});
    bool accepted = true;
    m_dialogs->whenAsked = [&] { accepted = dropPaths({late}); };
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Yes);

    convert();
    QVERIFY(!accepted);
    QCOMPARE(Texts(*m_list), (QStringList{a, b}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted}));

    // Afterwards the window takes drops again.
    QVERIFY(dropPaths({late}));
    QCOMPARE(Texts(*m_list), (QStringList{late, a, b}));
}

void TestDailyUse::addPathsPlacesNewEntries_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("renamed"); // new text of the middle entry, or none
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("into an empty list")
        << QStringList{} << QString() << QStringList{"/b", "/A"} << QStringList{"/A", "/b"};
    QTest::newRow("before, between and after")
        << QStringList{"/c", "/f"} << QString() << QStringList{"/g", "/a", "/D", "/e", "/b"}
        << QStringList{"/a", "/b", "/c", "/D", "/e", "/f", "/g"};
    QTest::newRow("case only tells equal names apart")
        << QStringList{"/a", "/c"} << QString() << QStringList{"/B", "/b"}
        << QStringList{"/a", "/B", "/b", "/c"};
    // An entry renamed by a failure keeps its place; new entries go before
    // the first entry that sorts after them.
    QTest::newRow("list out of order after a failure")
        << QStringList{"/a", "/m", "/z"} << "/zz" << QStringList{"/zzz", "/b", "/y"}
        << QStringList{"/a", "/b", "/y", "/zz", "/z", "/zzz"};

    // New entries in more places than are inserted one block at a time.
    QStringList even, odd, all;
    for (int i = 0; i < 2 * (FileListModel::kMaxInsertedBlocks + 4); ++i) {
        const QString path = QStringLiteral("/s/%1").arg(i, 3, 10, QChar('0'));
        (i % 2 ? odd : even) << path;
        all << path;
    }
    QTest::newRow("spread all over the list") << even << QString() << odd << all;
    std::reverse(odd.begin(), odd.end());
    QTest::newRow("spread, out of order after a failure")
        << even << "/s/0055" << odd
        << (QStringList{"/s/000", "/s/001", "/s/003", "/s/005", "/s/0055", "/s/004", "/s/006"} +
            all.mid(7));
}

void TestDailyUse::addPathsPlacesNewEntries() {
    QFETCH(QStringList, before);
    QFETCH(QString, renamed);
    QFETCH(QStringList, added);
    QFETCH(QStringList, after);

    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.replaceAll(before);
    for (int row = 0; row < model.count(); ++row)
        model.setStatusAt(row, stConverted);
    if (!renamed.isEmpty())
        model.setTextAt(1, renamed);

    QCOMPARE(model.addPaths(added), added.size());
    QStringList texts;
    for (int row = 0; row < model.count(); ++row) {
        texts << model.textAt(row);
        const bool isNew = added.contains(model.textAt(row));
        QCOMPARE(model.statusAt(row), isNew ? stPending : stConverted);
    }
    QCOMPARE(texts, after);
}

void TestDailyUse::addPathsKeepsSelectedAndTopEntries_data() {
    QTest::addColumn<int>("spread"); // new entries land in this many places
    QTest::newRow("a few places") << 10;
    QTest::newRow("many places") << 100;
}

// The entries the user looks at stay in place whether the new ones arrive
// row by row or the model is reset.
void TestDailyUse::addPathsKeepsSelectedAndTopEntries() {
    QFETCH(int, spread);
    const auto name = [](int i) { return QStringLiteral("/s/e%1.its").arg(i, 3, 10, QChar('0')); };
    QStringList listed, dropped;
    for (int i = 0; i < 400; i += 2)
        listed << name(i);
    for (int i = 0; i < spread; ++i)
        dropped << name(2 * i + 1);
    m_list->replaceAll(listed);
    m_list->setSelectedIndex(150);
    m_list->setTopIndex(100);
    QCOMPARE(m_list->topIndex(), 100);

    QCOMPARE(m_list->addPaths(dropped), spread);
    QCOMPARE(m_list->count(), 200 + spread);
    QCOMPARE(m_list->textAt(m_list->selectedIndex()), name(300));
    QCOMPARE(m_list->textAt(m_list->currentIndex().row()), name(300));
    QCOMPARE(m_list->textAt(m_list->topIndex()), name(200));
}

void TestDailyUse::entryRemembersItsWaveFile() {
    const QString a = make("a.its");
    const QString b = make("b.its");
    make("b.wav", {1});
    const QString c = make("c.its", kBad);
    fill({c, b, a});
    m_dialogs->expectOverwrite(path("b.wav"), Answer::No);
    const QString renamed = path("out/b-new.wav");
    QDir().mkpath(path("out"));
    m_dialogs->expectRename(path("b.wav"), renamed);

    convert();
    // The failed entry has moved to the end; the paths went with their
    // entries.
    QCOMPARE(Texts(*m_list), (QStringList{a, b, "Invalid sample format - " + c}));
    QCOMPARE(m_list->wavePathAt(0), path("a.wav"));
    QCOMPARE(m_list->wavePathAt(1), renamed);
    QCOMPARE(m_list->wavePathAt(2), QString());

    // A run that stops before an entry leaves what it knew.
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Abort);
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stFailed}));
    QCOMPARE(m_list->wavePathAt(0), path("a.wav"));
    QCOMPARE(m_list->wavePathAt(1), renamed);
}

void TestDailyUse::entryMenuItems_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("enabled");

    const QStringList all{"OpenWaveItm", "ShowFolderItm", "RemoveItm"};
    const QStringList removeOnly{"RemoveItm"};
    QTest::newRow("converted") << "converted" << all;
    QTest::newRow("converted, WAVE file deleted since") << "deleted" << removeOnly;
    QTest::newRow("WAVE file replaced by a folder") << "folder" << removeOnly;
    QTest::newRow("pending") << "pending" << removeOnly;
    QTest::newRow("failed") << "failed" << removeOnly;
    QTest::newRow("skipped, its WAVE file exists") << "skipped" << all;
    QTest::newRow("below the entries") << "none" << QStringList{};
}

void TestDailyUse::entryMenuItems() {
    QFETCH(QString, entry);
    QFETCH(QStringList, enabled);

    const QString a = make("a.its");
    const QString s = make("s.its");
    make("s.wav", {1});
    const QString x = make("x.its", kBad);
    fill({a, s, x});
    m_dialogs->expectOverwrite(path("s.wav"), Answer::Ignore);
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stSkipped, stFailed}));

    int row = -1;
    if (entry == "converted" || entry == "deleted" || entry == "folder")
        row = 0;
    if (entry == "deleted")
        QVERIFY(QFile::remove(path("a.wav")));
    if (entry == "folder")
        QVERIFY(QFile::remove(path("a.wav")) && QDir().mkdir(path("a.wav")));
    if (entry == "skipped")
        row = 1;
    if (entry == "failed")
        row = 2;
    if (entry == "pending") {
        const QString p = make("p.its");
        QVERIFY(dropPaths({p}));
        row = 1;
        QCOMPARE(m_list->statusAt(row), stPending);
    }
    // The menu opened on another entry first must not leave its states.
    m_list->setSelectedIndex(entry == "converted" ? 2 : 0);

    QMenu* menu = openEntryMenu(row);
    QVERIFY(menu);
    QCOMPARE(m_list->selectedIndex(), row);
    QCOMPARE(EnabledItems(*menu), enabled);
    menu->close();
}

void TestDailyUse::menuKeysOpenTheEntryMenu_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void TestDailyUse::menuKeysOpenTheEntryMenu() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    const QString a = make("a.its");
    const QString b = make("b.its");
    fill({a, b});
    convert();
    m_list->setSelectedIndex(1);
    m_list->setFocus();

    QTest::keyClick(m_list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto* menu = m_main->findChild<QMenu*>(QStringLiteral("ListMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(EnabledItems(*menu), (QStringList{"OpenWaveItm", "ShowFolderItm", "RemoveItm"}));
    // Below the selected row, not at the mouse.
    const QRect row = m_list->visualRect(m_list->entries()->index(1));
    QCOMPARE(menu->pos().y(), m_list->viewport()->mapToGlobal(row.bottomLeft()).y());

    // The mnemonic runs the item from the keyboard.
    QTest::keyClick(menu, Qt::Key_O);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(m_dialogs->openedFiles, QStringList{path("b.wav")});
}

void TestDailyUse::openersGetThePath() {
    const QString a = make("a.its");
    const QString b = make("b.its");
    fill({a, b});
    convert();
    fill({a, b}); // pending again, the WAVE files exist
    m_dialogs->expectOverwrite(path("a.wav"), Answer::Yes);
    m_dialogs->expectOverwrite(path("b.wav"), Answer::Abort);
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stPending}));
    const QString wave = path("a.wav");

    // Double click and Enter on the converted entry.
    doubleClick(0);
    m_list->setCurrentIndex(m_list->entries()->index(0));
    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_Return);
    // Nothing for the entry that is not converted.
    doubleClick(1);
    m_list->setCurrentIndex(m_list->entries()->index(1));
    QTest::keyClick(m_list, Qt::Key_Return);
    QCOMPARE(m_dialogs->openedFiles, (QStringList{wave, wave}));

    // The entry menu's items.
    m_dialogs->openedFiles.clear();
    QMenu* menu = openEntryMenu(0);
    QVERIFY(menu);
    menu->findChild<QAction*>(QStringLiteral("OpenWaveItm"))->trigger();
    menu->close();
    menu = openEntryMenu(0);
    QVERIFY(menu);
    menu->findChild<QAction*>(QStringLiteral("ShowFolderItm"))->trigger();
    menu->close();
    QCOMPARE(m_dialogs->openedFiles, (QStringList{wave, m_dir->path()}));
}

// A desktop without an opener for HTML or WAVE files, and one with a file
// manager that shows an item: every command shows something.
void TestDailyUse::openersWithoutADesktopOpener() {
    const QString a = make("a.its");
    fill({a});
    convert();
    const QString wave = path("a.wav");

    m_dialogs->desktopOpens = false;
    QTest::keyClick(m_list, Qt::Key_F1);
    m_main->AboutItemClick();
    const QString page = FindHelpPage(QCoreApplication::applicationDirPath());
    QCOMPARE(m_dialogs->helpPagesShown, (QStringList{page, page}));

    doubleClick(0);
    m_list->setSelectedIndex(0);
    m_main->OpenWaveItmClick();
    m_main->ShowFolderItmClick(); // no file manager: the folder, which opens neither
    QCOMPARE(m_dialogs->cannotOpenShown, (QStringList{wave, wave, m_dir->path()}));
    QCOMPARE(m_dialogs->shownInFileManager, QStringList{wave});

    // With a file manager, it shows the file and nothing else is opened.
    m_dialogs->fileManager = true;
    m_dialogs->openedFiles.clear();
    m_main->ShowFolderItmClick();
    QCOMPARE(m_dialogs->shownInFileManager, (QStringList{wave, wave}));
    QVERIFY(m_dialogs->openedFiles.isEmpty());

    // Where the desktop opens the page, the own viewer stays shut.
    m_dialogs->desktopOpens = true;
    m_main->HelpCmdExecute();
    QCOMPARE(m_dialogs->helpPagesShown.size(), 2);
    QCOMPARE(m_dialogs->cannotOpenShown.size(), 3);
}

// F8 and Shift+F8 select each failed entry in turn, wrapping around, and
// scroll it into sight.
void TestDailyUse::failuresOneKeyApart() {
    QStringList paths;
    for (int i = 0; i < 40; ++i)
        paths << path(QStringLiteral("s%1.its").arg(i, 2, 10, QLatin1Char('0')));
    fill(paths);
    m_list->setFocus();
    QTest::keyClick(m_list, Qt::Key_F8); // none failed: nothing selected
    QCOMPARE(m_list->selectedIndex(), -1);
    for (int row : {3, 25, 38})
        m_list->setStatusAt(row, stFailed);
    m_list->setSelectedIndex(10);

    const auto step = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(m_list, Qt::Key_F8, modifiers);
        const int row = m_list->selectedIndex();
        const QRect shown = m_list->visualRect(m_list->entries()->index(row));
        // Rows are as wide as the list; only their height must be in sight.
        if (shown.top() < 0 || shown.bottom() > m_list->viewport()->rect().bottom())
            return -100 - row;
        return row;
    };
    QCOMPARE(step(Qt::NoModifier), 25);
    QCOMPARE(step(Qt::NoModifier), 38);
    QCOMPARE(step(Qt::NoModifier), 3);
    QCOMPARE(step(Qt::ShiftModifier), 38);
    QCOMPARE(step(Qt::ShiftModifier), 25);
}

// Add Folder (Ctrl+Shift+A) adds what a drop of the folder adds, at every
// depth, to the list; cancelled, it adds nothing.
void TestDailyUse::addFolderFromTheKeyboard() {
    const QString top = make("a.its");
    const QStringList below{make("lib/b.its"), make("lib/deep/song.it"), make("lib/deep/x.s3i")};
    make("lib/notes.txt");
    fill({top});
    m_list->setFocus();
    m_dialogs->folderAnswers.push_back(path("lib"));
    QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Texts(*m_list), (QStringList{top} << below));
    QCOMPARE(m_main->statusText(), QStringLiteral("4 file(s)"));

    m_dialogs->folderAnswers.push_back(std::nullopt);
    m_main->setStatusText(QString());
    QTest::keyClick(m_list, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_list->count(), 4);
    QCOMPARE(m_main->statusText(), QStringLiteral("4 file(s)"));
}

// A folder entry that failed ("Error reading folder", as a drop adds it) is
// read again by the next Convert: its files join the list and are converted,
// and the folder's own entry goes.
void TestDailyUse::failedFolderIsReadAgain() {
    const QString a = make("a.its");
    const QString b = make("lib/locked/b.its");
    const QString c = make("lib/locked/sub/c.its");
    fill({a});
    m_list->addFiles({{ToPath(path("lib/locked")), QStringLiteral("Error reading folder")}});
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stPending, stFailed}));
    convert();
    QCOMPARE(Texts(*m_list), (QStringList{a, b, c}));
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("3 of 3 file(s) converted"));
}

// A folder that still cannot be read stays a failure of its own kind,
// neither dropped nor turned into a file's failure. Root reads every folder,
// so the test needs another user.
void TestDailyUse::unreadableFolderStaysAFolderFailure() {
#ifdef _WIN32
    QSKIP("folder permissions are POSIX here");
#else
    if (geteuid() == 0)
        QSKIP("root reads every folder; run as another user to try this");
    const QString b = make("lib/locked/b.its");
    const QString locked = path("lib/locked");
    QVERIFY(chmod(QFile::encodeName(locked).constData(), 0) == 0);
    dropPaths({path("lib")});
    const QString failure = "Error reading folder - " + locked;
    QCOMPARE(Texts(*m_list), QStringList{failure});
    convert();
    QCOMPARE(Texts(*m_list), QStringList{failure});
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stFailed});
    QCOMPARE(m_main->statusText(), QStringLiteral("0 of 1 file(s) converted, 1 failed"));

    // Mended, it is read again.
    QVERIFY(chmod(QFile::encodeName(locked).constData(), 0755) == 0);
    convert();
    QCOMPARE(Texts(*m_list), QStringList{b});
    QCOMPARE(Statuses(*m_list), QList<FileStatus>{stConverted});
#endif
}

void TestDailyUse::removeFromListShowsTheCount() {
    const QStringList paths{make("a.its"), make("b.its"), make("c.its")};
    fill(paths);
    m_main->setStatusText(QString());

    QMenu* menu = openEntryMenu(1);
    QVERIFY(menu);
    menu->findChild<QAction*>(QStringLiteral("RemoveItm"))->trigger();
    menu->close();
    QCOMPARE(Texts(*m_list), (QStringList{paths[0], paths[2]}));
    QCOMPARE(m_main->statusText(), QStringLiteral("2 file(s)"));
}

void TestDailyUse::toolTipOnlyForCutOffRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("tip"); // empty: none

    const QString longPath = "/samples/" + QString(120, 'k') + "/kick.its";
    QTest::newRow("fits") << "/s/kick.its" << int(stConverted) << QString();
    QTest::newRow("fits, failed") << "Invalid sample format - /s/kick.its" << int(stFailed)
                                  << QString();
    QTest::newRow("cut off") << longPath << int(stPending) << longPath;
    QTest::newRow("cut off, failed") << "Invalid sample format - " + longPath << int(stFailed)
                                     << "Invalid sample format\n" + longPath;
    QTest::newRow("cut off, failed twice")
        << "Error opening input file - Invalid sample format - " + longPath << int(stFailed)
        << "Error opening input file\nInvalid sample format - " + longPath;
    // Only a failure's text is split at " - ".
    QTest::newRow("cut off, dash in a folder name")
        << "/a - b/" + longPath << int(stConverted) << "/a - b/" + longPath;
    QTest::newRow("cut off, looks like markup")
        << "/<b>" + longPath << int(stPending)
        << "<p style='white-space:pre'>/&lt;b&gt;" + longPath + "</p>";
}

void TestDailyUse::toolTipOnlyForCutOffRows() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, tip);

    fill({"/s/a.its", "/s/b.its"});
    m_list->setTextAt(1, text);
    m_list->setStatusAt(1, FileStatus(status));
    QTRY_VERIFY(!QToolTip::isVisible());

    const QPoint at = rowCentre(1);
    QHelpEvent help(QEvent::ToolTip, at, m_list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(m_list->viewport(), &help);

    if (tip.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
    }
}

// A sample whose file holds less than its header gives is converted, and its
// tool tip, shown although the row fits, says how much was there.
void TestDailyUse::cutShortSampleSaysSo() {
    testfiles::Bytes cut = kGood;
    testfiles::Put32(cut, 48, 1000);
    const QString a = make("a.its"), short_ = make("cut.its", cut);
    fill({a, short_});
    convert();
    QCOMPARE(Statuses(*m_list), (QList<FileStatus>{stConverted, stConverted}));
    QCOMPARE(m_main->statusText(), QStringLiteral("2 of 2 file(s) converted"));

    const auto tipAt = [&](int row) -> QString {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("(an earlier tip stayed)");
        const QPoint at = rowCentre(row);
        QHelpEvent help(QEvent::ToolTip, at, m_list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(m_list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(tipAt(1), short_ + QStringLiteral("\nCut short: 40 of 1,000 frames"));
    QCOMPARE(tipAt(0), QString()); // the whole one fits and has nothing to add
}

void TestDailyUse::controlsHaveAccessibleNames() {
    QStringList unnamed;
    const QList<QWidget*> controls{
        m_list,
        m_main->findChild<QProgressBar*>(QStringLiteral("ProgressBar")),
        m_main->findChild<QToolButton*>(QStringLiteral("AddBtn")),
        m_main->findChild<QToolButton*>(QStringLiteral("ClearBtn")),
        m_main->findChild<QToolButton*>(QStringLiteral("ConvertBtn")),
        m_main->findChild<QToolButton*>(QStringLiteral("HelpBtn")),
    };
    for (const QWidget* control : controls) {
        QVERIFY(control);
        if (control->accessibleName().isEmpty())
            unnamed << control->objectName();
    }
    QCOMPARE(unnamed, QStringList{});

    // A screen reader hears each row's text and what its picture shows.
    const QString a = make("a.its");
    const QString bad = make("bad.its", kBad);
    fill({a, bad});
    convert();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(m_list);
    QVERIFY(list && list->tableInterface());
    QCOMPARE(list->text(QAccessible::Name), m_list->accessibleName());
    QStringList heard;
    for (int row = 0; row < m_list->count(); ++row) {
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, 0);
        QVERIFY(cell);
        heard << cell->text(QAccessible::Name) + " | " + cell->text(QAccessible::Description);
    }
    QCOMPARE(heard,
             (QStringList{a + " | Converted", "Invalid sample format - " + bad + " | Failed"}));
}

// Every item of every menu can be chosen with its own letter.
void TestDailyUse::menusHaveDistinctMnemonics() {
    QList<QList<QAction*>> menus{m_main->menuBar()->actions()};
    for (const QMenu* menu : m_main->findChildren<QMenu*>())
        menus << menu->actions();
    for (const QList<QAction*>& items : menus) {
        QHash<QChar, QString> taken;
        for (const QAction* item : items) {
            if (item->isSeparator())
                continue;
            const QString caption = QString(item->text()).replace("&&", "");
            const qsizetype amp = caption.indexOf('&');
            QVERIFY2(amp >= 0 && amp + 1 < caption.size(), qPrintable(caption + " has no letter"));
            const QChar letter = caption.at(amp + 1).toLower();
            QVERIFY2(!taken.contains(letter),
                     qPrintable(caption + " shares its letter with " + taken.value(letter)));
            taken.insert(letter, caption);
        }
    }
}

// The list is where the keyboard works; Tab does not leave the window's
// controls for the tool bar's pictures or the status line.
void TestDailyUse::listHasTheFocus() {
    QTRY_COMPARE(QApplication::focusWidget(), m_list);
    QWidget* next = m_list->nextInFocusChain();
    while (next != m_list && !(next->isVisible() && next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    QCOMPARE(next, m_list);
}

QTEST_MAIN(TestDailyUse)
#include "tst_dailyuse.moc"
