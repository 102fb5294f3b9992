/*
 * Exercises the main window TMain through its named QActions, with a FakeUserDialogs object
 * standing in for every dialog: a test queues answers in openAnswers and afterwards reads what the
 * window asked for or opened (openInitialFiles, openedFiles). init builds a fresh fake and window
 * for each test and waits until the window is active, so that key sequences reach its shortcuts.
 * cleanup checks that every queued answer was used, then resets the window before the fake it was
 * constructed from. Tests fill the list only through the Add command, so each one starts from the
 * same state changes a user would cause.
 */
#include "FakeUserDialogs.h"
#include "FileListBox.h"
#include "TMain.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Row texts from top to bottom, so a whole list can be compared in one QCOMPARE, order included.
QStringList Texts(const FileListBox& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts << list.textAt(row);
    return texts;
}

// Used on menus and the toolbar; the expected lists include entries such as N3 and ToolButton2
// between the commands, so their positions are checked too.
QStringList ObjectNames(const QList<QAction*>& actions) {
    QStringList names;
    for (const QAction* action : actions)
        names << action->objectName();
    return names;
}

// Zero-padded to two digits, e.g. Paths(3) gives /s/old00.its, /s/old01.its and /s/old02.its.
QStringList Paths(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("/s/old%1.its").arg(i, 2, 10, QChar('0'));
    return paths;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsDescribed();
    void menusAndToolBarHoldTheCommands();
    void commandShowsCountLine_data();
    void commandShowsCountLine();
    void addOffersFirstPathOfLastConfirmedAdd();
    void commandsFollowTheListCount();
    void disabledShortcutDoesNothing_data();
    void disabledShortcutDoesNothing();
    void shortcutsReachCommandsFromTheList_data();
    void shortcutsReachCommandsFromTheList();
    void removeOldFilesToggles();
    void contentsAndAboutOpenTheHelpPage();
    void exitClosesTheWindow();

private:
    QAction* action(const char* name) const;
    void fill(const QStringList& paths);

    // Declared before m_main; cleanup still resets both explicitly, window first.
    std::unique_ptr<FakeUserDialogs> m_dialogs;
    std::unique_ptr<TMain> m_main;
};

void TestMainWindow::init() {
    m_dialogs = std::make_unique<FakeUserDialogs>();
    m_main = std::make_unique<TMain>(*m_dialogs);
    m_main->show();
    QApplication::setActiveWindow(m_main.get());
    // Shortcut tests send keys to the window, which only reach its actions once it is active.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
}

void TestMainWindow::cleanup() {
    // Checked only on a passing test, so a test that stopped half-way does not also report its
    // unused answers.
    if (!QTest::currentTestFailed())
        QVERIFY2(m_dialogs->allAnswered(), "a queued answer was never asked for");
    m_main.reset();
    m_dialogs.reset();
}

QAction* TestMainWindow::action(const char* name) const {
    // Actions are looked up by objectName; a missing name aborts the whole run instead of
    // dereferencing null later.
    auto* found = m_main->findChild<QAction*>(QLatin1String(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

// Fills the list the way the user does: through Add.
void TestMainWindow::fill(const QStringList& paths) {
    // The answer is queued before the trigger because Add asks the fake for files while the action
    // runs.
    m_dialogs->openAnswers.push_back(paths);
    action("AddCmd")->trigger();
    // Only the count is compared, since the window may reorder the paths it is given.
    QCOMPARE(m_main->fileList()->count(), paths.size());
}

void TestMainWindow::startsAsDescribed() {
    QCOMPARE(m_main->windowTitle(), QStringLiteral("Orvik 1.0"));
    QCOMPARE(m_main->size(), QSize(500, 300));
    // Within the few pixels of a frame that is known only once shown.
    const QPoint offCentre =
        m_main->frameGeometry().center() - m_main->screen()->availableGeometry().center();
    // Allows six pixels in total, across both axes, for the window frame.
    QVERIFY2(offCentre.manhattanLength() <= 6, "the window is not centred on the screen");
    QVERIFY(!m_main->windowIcon().isNull());

    // The count line is written only by commands, so a fresh window shows none.
    QCOMPARE(m_main->statusText(), QString());
    QVERIFY(m_main->findChild<QStatusBar*>("StatusBar")->isVisible());
    QVERIFY(m_main->findChild<QStatusBar*>("StatusBar")->isSizeGripEnabled());
    QVERIFY(!m_main->findChild<QProgressBar*>("ProgressBar")->isVisible());
    QCOMPARE(m_main->fileList()->count(), 0);
    QVERIFY(!m_main->removeOldFiles());
}

void TestMainWindow::menusAndToolBarHoldTheCommands() {
    const auto* fileMenu = m_main->findChild<QMenu*>("FileMenu");
    const auto* helpMenu = m_main->findChild<QMenu*>("Help");
    QVERIFY(fileMenu && helpMenu);
    QCOMPARE(fileMenu->title(), QStringLiteral("&File"));
    QCOMPARE(helpMenu->title(), QStringLiteral("&Help"));
    // The File menu order, separators included.
    QCOMPARE(ObjectNames(fileMenu->actions()),
             (QStringList{"AddCmd", "AddFolderCmd", "ClearCmd", "DelCmd", "N3", "ConvertCmd",
                          "StopCmd", "NextFailureCmd", "PrevFailureCmd", "N4", "RemFilesItm",
                          "KeepLoopsItm", "KeepInstrumentsItm", "N1", "ExitItem"}));
    QCOMPARE(ObjectNames(helpMenu->actions()), (QStringList{"HelpCmd", "N2", "AboutItem"}));

    const auto* toolBar = m_main->findChild<QToolBar*>("ToolBar");
    QVERIFY(toolBar);
    QCOMPARE(ObjectNames(toolBar->actions()),
             (QStringList{"AddCmd", "AddFolderCmd", "ClearCmd", "ToolButton2", "ConvertCmd",
                          "StopCmd", "ToolButton3", "HelpCmd"}));
    // Stop stands in for Convert only while a run goes on.
    QVERIFY(!action("StopCmd")->isVisible());
    QVERIFY(!action("StopCmd")->isEnabled());

    struct Button {
        const char* name;
        const char* action;
        const char* tip;
    };
    // Each toolbar button must carry its action, show only an icon, and have a tooltip and a
    // non-null icon.
    for (const Button& button :
         {Button{"AddBtn", "AddCmd", "Add files to list"},
          Button{"AddFolderBtn", "AddFolderCmd", "Add a folder's files to list"},
          Button{"ClearBtn", "ClearCmd", "Clear list"},
          Button{"ConvertBtn", "ConvertCmd", "Convert files to WAV"},
          Button{"StopBtn", "StopCmd", "Stop converting"},
          Button{"HelpBtn", "HelpCmd", "View helpfile"}}) {
        const auto* toolButton = m_main->findChild<QToolButton*>(button.name);
        QVERIFY2(toolButton, button.name);
        QCOMPARE(toolButton->defaultAction(), action(button.action));
        QCOMPARE(toolButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(toolButton->toolTip(), QLatin1String(button.tip));
        QVERIFY(!toolButton->icon().isNull());
    }
}

void TestMainWindow::commandShowsCountLine_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("chosen"); // Add only; empty means cancel
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("countLine");

    // Sorted order; the row that Add is given c, a, b expects these three, so Add replaces the
    // list and sorts it.
    const QStringList three{"/s/a.its", "/s/b.its", "/s/c.st3"};
    QTest::newRow("cancelled add, empty list")
        << QStringList{} << -1 << "AddCmd" << QStringList{} << QStringList{} << "0 file(s)";
    QTest::newRow("cancelled add keeps the list")
        << three << -1 << "AddCmd" << QStringList{} << three << "3 file(s)";
    QTest::newRow("add replaces ten with three")
        << Paths(10) << 4 << "AddCmd" << QStringList{"/s/c.st3", "/s/a.its", "/s/b.its"} << three
        << "3 file(s)";
    QTest::newRow("clear") << three << 1 << "ClearCmd" << QStringList{} << QStringList{}
                           << "0 file(s)";
    QTest::newRow("delete the selected entry")
        << three << 1 << "DelCmd" << QStringList{} << QStringList{"/s/a.its", "/s/c.st3"}
        << "2 file(s)";
    QTest::newRow("delete the last entry") << QStringList{"/s/a.its"} << 0 << "DelCmd"
                                           << QStringList{} << QStringList{} << "0 file(s)";
    QTest::newRow("delete without a selection")
        << three << -1 << "DelCmd" << QStringList{} << three << "3 file(s)";
}

void TestMainWindow::commandShowsCountLine() {
    QFETCH(QStringList, before);
    QFETCH(int, selected);
    QFETCH(QString, command);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, after);
    QFETCH(QString, countLine);

    // fill is skipped for an empty start, because the window already begins with an empty list.
    if (!before.isEmpty())
        fill(before);
    FileListBox* list = m_main->fileList();
    // Every row is marked converted first, so the later check that Add resets rows to stPending
    // can see a change.
    for (int row = 0; row < list->count(); ++row)
        list->setStatusAt(row, stConverted);
    // -1 stands for no selection; the Delete row with -1 expects the list unchanged.
    list->setSelectedIndex(selected);
    if (command == "AddCmd") {
        // An empty chosen list stands for Cancel, which the fake receives as std::nullopt.
        if (chosen.isEmpty())
            m_dialogs->openAnswers.push_back(std::nullopt);
        else
            m_dialogs->openAnswers.push_back(chosen);
    }

    action(qPrintable(command))->trigger();

    QCOMPARE(Texts(*list), after);
    QCOMPARE(m_main->statusText(), countLine);
    // Statuses are checked only after a confirmed Add, the one case that loads new rows.
    if (!chosen.isEmpty()) {
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->statusAt(row), stPending);
    }
}

void TestMainWindow::addOffersFirstPathOfLastConfirmedAdd() {
    // Four Adds: confirm, cancel, confirm, cancel; the offers expected below are traced from this
    // order.
    m_dialogs->openAnswers = {QStringList{"/s/z.its", "/s/a.its"}, std::nullopt,
                              QStringList{"/t/b.st3"}, std::nullopt};
    for (int i = 0; i < 4; ++i)
        action("AddCmd")->trigger();
    // The first chosen path, not the first in the sorted list; a cancel
    // leaves the offer as it was.
    QCOMPARE(m_dialogs->openInitialFiles, (QStringList{"", "/s/z.its", "/s/z.its", "/t/b.st3"}));
}

void TestMainWindow::commandsFollowTheListCount() {
    // Names of the enabled commands among these five, in this fixed order, so the expected lists
    // must keep that order.
    const auto enabled = [this] {
        QStringList names;
        for (const char* name : {"AddCmd", "ClearCmd", "DelCmd", "ConvertCmd", "HelpCmd"}) {
            if (action(name)->isEnabled())
                names << QLatin1String(name);
        }
        return names;
    };
    const QStringList always{"AddCmd", "HelpCmd"};
    const QStringList all{"AddCmd", "ClearCmd", "DelCmd", "ConvertCmd", "HelpCmd"};

    QCOMPARE(enabled(), always);
    fill({"/s/a.its", "/s/b.its"});
    QCOMPARE(enabled(), all);
    // No selection is needed.
    QCOMPARE(m_main->fileList()->selectedIndex(), -1);

    // The first Delete leaves one row and the commands stay enabled; the second empties the list
    // and only Add and Help remain.
    m_main->fileList()->setSelectedIndex(0);
    action("DelCmd")->trigger();
    QCOMPARE(enabled(), all);
    m_main->fileList()->setSelectedIndex(0);
    action("DelCmd")->trigger();
    QCOMPARE(enabled(), always);

    fill({"/s/a.its"});
    action("ClearCmd")->trigger();
    QCOMPARE(enabled(), always);

    fill({"/s/a.its"});
    // A cancelled Add leaves the one row, and with it Clear, Delete and Convert enabled.
    m_dialogs->openAnswers.push_back(std::nullopt);
    action("AddCmd")->trigger();
    QCOMPARE(enabled(), all);
}

void TestMainWindow::disabledShortcutDoesNothing_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("command");

    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << "ClearCmd";
    QTest::newRow("Del") << QKeySequence(Qt::Key_Delete) << "DelCmd";
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "ConvertCmd";
}

// With an empty list the keys of Clear, Delete and Convert must not run
// their commands (which would, for one, write the count line).
void TestMainWindow::disabledShortcutDoesNothing() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, command);

    // The spy counts triggers; an action disabled by the empty list must not fire from its
    // shortcut.
    QSignalSpy triggered(action(qPrintable(command)), &QAction::triggered);
    m_main->fileList()->setFocus();
    // The keys go to the list widget, where a user's focus would be.
    QTest::keySequence(m_main->fileList(), key);
    QCOMPARE(triggered.count(), 0);
    // The status text is still empty, so no command wrote a count line.
    QCOMPARE(m_main->statusText(), QString());
}

void TestMainWindow::shortcutsReachCommandsFromTheList_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("command");

    QTest::newRow("Ctrl+A") << QKeySequence(Qt::CTRL | Qt::Key_A) << "AddCmd";
    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << "ClearCmd";
    QTest::newRow("Del") << QKeySequence(Qt::Key_Delete) << "DelCmd";
    QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "ConvertCmd";
    QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "HelpCmd";
}

// The keys must reach the commands while the list has the focus; Ctrl+A in
// particular must open Add instead of being taken by the list.
void TestMainWindow::shortcutsReachCommandsFromTheList() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, command);

    fill({"/s/a.its", "/s/b.its", "/s/c.its"});
    FileListBox* list = m_main->fileList();
    // Row 1 is selected so that Delete removes /s/b.its, as checked below.
    list->setSelectedIndex(1);
    list->setFocus();
    QVERIFY(list->hasFocus());
    // Add is cancelled so the list stays as filled.
    if (command == "AddCmd")
        m_dialogs->openAnswers.push_back(std::nullopt);
    QSignalSpy triggered(action(qPrintable(command)), &QAction::triggered);

    QTest::keySequence(list, key);

    QCOMPARE(triggered.count(), 1);
    if (command == "AddCmd")
        QCOMPARE(m_dialogs->openInitialFiles.size(), 2);
    if (command == "DelCmd")
        QCOMPARE(Texts(*list), (QStringList{"/s/a.its", "/s/c.its"}));
    if (command == "HelpCmd")
        QCOMPARE(m_dialogs->openedFiles.size(), 1);
    if (command == "ConvertCmd")
        QTRY_VERIFY(!m_main->isRunning());
}

void TestMainWindow::removeOldFilesToggles() {
    QAction* item = action("RemFilesItm");
    // The item must be checkable for trigger to flip its checked state.
    QVERIFY(item->isCheckable());
    QCOMPARE(item->text(), QStringLiteral("&Remove Old Files"));
    QVERIFY(!item->isChecked());

    // A click on the menu item, as the user does it, and the handler itself.
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(m_main->removeOldFiles());
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!m_main->removeOldFiles());

    // Calling the handler directly toggles the menu item and the setting just as a click does.
    m_main->RemFilesItmClick();
    QVERIFY(item->isChecked());
    QVERIFY(m_main->removeOldFiles());
    m_main->RemFilesItmClick();
    QVERIFY(!item->isChecked());
    QVERIFY(!m_main->removeOldFiles());
}

void TestMainWindow::contentsAndAboutOpenTheHelpPage() {
    // Contents and About each hand on the same page, hence the two equal entries expected below.
    action("HelpCmd")->trigger();
    action("AboutItem")->trigger();

    // No page beside the tests: the path beside the program is handed on.
    const QString page = QCoreApplication::applicationDirPath() + "/Help/Help.html";
    QCOMPARE(m_dialogs->openedFiles, (QStringList{page, page}));
}

void TestMainWindow::exitClosesTheWindow() {
    QVERIFY(m_main->isVisible());
    // Exit must hide the window; the test only checks visibility, not destruction.
    action("ExitItem")->trigger();
    QVERIFY(!m_main->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
