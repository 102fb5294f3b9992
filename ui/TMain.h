#pragma once

#include "BatchEngine.h"
#include "ContainerWork.h"
#include "ImageList.h"
#include "WindowRun.h"

#include <QMainWindow>

#include <filesystem>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

class FileListBox;
class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QLabel;
class QMenu;
class QModelIndex;
class QProgressBar;
class QStatusBar;
class QToolBar;
class UserDialogs;

// The program's only window: the file list between a tool bar and a status
// line, the File and Help menus and the commands. Every question to the user
// goes through `dialogs`, which must outlive the window. Convert runs on a
// worker thread: the window stays live, Stop (or Esc) ends the run, and every
// command that would change the list or start other work waits until then.
class TMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TMain(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~TMain() override;

    FileListBox* fileList() const { return m_fileListBox; }
    // The Remove Old Files check mark.
    bool removeOldFiles() const;
    // The text of the status line.
    QString statusText() const;
    void setStatusText(const QString& text);
    // Whether a Convert run is going on.
    bool isRunning() const { return m_run != nullptr; }
    // Whether files dropped (or a folder added) are being read and sorted.
    bool isListing() const { return m_listing; }
    // What each entry of a run is turned into; the real converter unless a
    // test hands in a slower or instrumented one.
    void setWorkFactory(batch::EntryWorkFactory makeWork);

public slots:
    void AddCmdExecute();
    // Chooses a folder and adds its sample files, modules and instruments at
    // every depth, as a drop of the folder does.
    void AddFolderCmdExecute();
    void ClearCmdExecute();
    void DelItmClick();
    void ConvertCmdExecute();
    // Ends the run going on, like the answer Abort.
    void StopCmdExecute();
    void HelpCmdExecute();
    // Select and show the next (previous) failed entry after (before) the
    // selected one, wrapping around.
    void NextFailureCmdExecute();
    void PrevFailureCmdExecute();
    // Enables Clear, Delete and Convert exactly when the list has entries
    // and no run goes on; during a run only Stop, Help and the commands that
    // change nothing are enabled. Convert stays disabled for a double-click
    // interval after a run ends, so that the second click of a hurried
    // double click on Stop does not start a run on the Convert button that
    // has taken its place.
    void CheckForEmptyList();
    void RemFilesItmClick();
    void AboutItemClick();
    void ExitItemClick();
    // Shows the entry menu of the file list at `globalPos`; its items act on
    // the selected entry.
    void FileListBoxContextPopup(const QPoint& globalPos);
    // A double click or Enter on an entry: opens its WAVE file, if converted.
    void FileListBoxDblClick(const QModelIndex& index);
    void OpenWaveItmClick();
    void ShowFolderItmClick();

protected:
    // Closing during a run stops the run first, then closes.
    void closeEvent(QCloseEvent* event) override;
    // Files and folders dropped anywhere on the window are added to the list.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createCentralArea();
    void createStatusBar();
    void createListMenu();
    // Enables the entry menu's items for the selected entry.
    void updateListMenu();
    // The WAVE file of a converted entry (a container's folder), when it
    // still exists; else empty.
    QString existingWaveOf(int row) const;
    // Sets a drag's action to one that leaves the files in place; false when
    // the window takes no drop now or the source offers no such action.
    bool chooseDropAction(QDropEvent* event) const;
    void placeOnScreen();
    // The count line: "%d file(s)".
    void showCount();
    void openHelpPage();
    // Shows in the list and on the progress bar what the run has done.
    void takeRunProgress();
    void runFinished();
    // Reads each failed folder entry's folder again: the files it now finds
    // join the list, and an entry whose folder now reads is left out. Gives
    // the failures of the folders that still do not read, by source.
    std::map<std::filesystem::path, std::string> readFoldersAgain();
    // Opens `path` with the desktop, or says that nothing opened it.
    void openOrSay(const QString& path);
    void selectFailure(int step);
    // Adds the dropped files and the files below the dropped folders; the
    // window stays live meanwhile, and the call returns once they are listed.
    void addDropped(const QList<QUrl>& urls);
    // A run or an addition owns the list: commands that change it wait.
    bool isBusy() const { return isRunning() || m_listing; }

    UserDialogs& m_dialogs;
    ImageList m_images;
    // The first path of the last confirmed Add, offered by the next one.
    QString m_lastAddedFile;
    // Remove Old Files, shown as the check mark of its menu item.
    bool m_removeOldFiles = false;
    // The Convert run going on, or none.
    std::unique_ptr<WindowRun> m_run;
    // The window was asked to close during the run (or while files were
    // added): it closes once that ends.
    bool m_closeAfterRun = false;
    // Dropped files are being added; stopping ends their walk early.
    bool m_listing = false;
    std::stop_source m_listingStop;
    // The list rows of the run's entries, by the run's index.
    std::vector<int> m_runRows;
    // What the run has done so far.
    RunTally m_tally;
    // A run has just ended: Convert waits a double-click interval.
    bool m_settling = false;
    // What each entry becomes; empty for the real work: a module or
    // instrument becomes its folder of WAVE files (and SFZ files with Keep
    // Instruments), anything else one WAVE file.
    batch::EntryWorkFactory m_makeWork;

    FileListBox* m_fileListBox = nullptr;
    QToolBar* m_toolBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progressBar = nullptr;

    QAction* m_addCmd = nullptr;
    QAction* m_addFolderCmd = nullptr;
    QAction* m_nextFailureCmd = nullptr;
    QAction* m_prevFailureCmd = nullptr;
    QAction* m_clearCmd = nullptr;
    QAction* m_delCmd = nullptr;
    QAction* m_convertCmd = nullptr;
    QAction* m_stopCmd = nullptr;
    QAction* m_helpCmd = nullptr;

    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_remFilesItm = nullptr;
    QAction* m_keepLoopsItm = nullptr;       // Keep Loops and Names: its check mark is the option
    QAction* m_keepInstrumentsItm = nullptr; // Keep Instruments: likewise
    QAction* m_exitItem = nullptr;
    QAction* m_aboutItem = nullptr;

    QMenu* m_listMenu = nullptr;
    QAction* m_openWaveItm = nullptr;
    QAction* m_showFolderItm = nullptr;
    QAction* m_removeItm = nullptr;
};
