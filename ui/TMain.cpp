#include "TMain.h"

#include "DroppedFiles.h"
#include "FileListBox.h"
#include "FileListModel.h"
#include "HelpPage.h"
#include "Paths.h"
#include "UserDialogs.h"
#include "WindowRun.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr int kFootHeight = 19;
// The progress bar's steps over a whole run: entries and the bytes inside
// the one being converted.
constexpr int kProgressSteps = 10000;

QAction* MakeSeparator(QWidget* owner, const char* name) {
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    separator->setObjectName(QLatin1String(name));
    return separator;
}

// The local files among the URLs a drag carries. From another program each
// look at them is a round trip that can come back empty, so every event
// reads them once.
QList<QUrl> LocalFileUrls(const QMimeData* data) {
    QList<QUrl> urls;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile())
                urls << url;
        }
    }
    return urls;
}

// Menus draw their pictures at the strip's own 18 pixels instead of scaling
// them down to the style's small icon size, which blurs them.
class MenuStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_SmallIconSize)
            return ImageList::ImageSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

TMain::TMain(UserDialogs& dialogs, QWidget* parent) : QMainWindow(parent), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(QStringLiteral("Orvik " ORVIK_VERSION));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/orvik-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    createActions();
    createCentralArea();
    createMenus();
    createToolBar();
    createStatusBar();
    createListMenu();
    setAcceptDrops(true);
    CheckForEmptyList();
    placeOnScreen();
}

TMain::~TMain() {
    // The run stops before the list and the dialogs it reports to go away.
    m_run.reset();
}

void TMain::setWorkFactory(batch::EntryWorkFactory makeWork) {
    m_makeWork = std::move(makeWork);
}

void TMain::createActions() {
    struct Command {
        QAction*& action;
        const char* name;
        const char* caption;
        const char* hint;
        int image;
        QKeySequence shortcut;
        void (TMain::*run)();
    };
    const Command commands[] = {
        {m_addCmd, "AddCmd", "&Add...", "Add files to list", ImageList::AddImage,
         QKeySequence(Qt::CTRL | Qt::Key_A), &TMain::AddCmdExecute},
        {m_addFolderCmd, "AddFolderCmd", "Add &Folder...", "Add a folder's files to list",
         ImageList::AddFolderImage, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A),
         &TMain::AddFolderCmdExecute},
        {m_clearCmd, "ClearCmd", "C&lear", "Clear list", ImageList::ClearImage,
         QKeySequence(Qt::CTRL | Qt::Key_N), &TMain::ClearCmdExecute},
        {m_delCmd, "DelCmd", "&Delete", nullptr, -1, QKeySequence(Qt::Key_Delete),
         &TMain::DelItmClick},
        {m_convertCmd, "ConvertCmd", "&Convert", "Convert files to WAV", ImageList::ConvertImage,
         QKeySequence(Qt::Key_F5), &TMain::ConvertCmdExecute},
        {m_stopCmd, "StopCmd", "&Stop", "Stop converting", ImageList::StopImage,
         QKeySequence(Qt::Key_Escape), &TMain::StopCmdExecute},
        {m_helpCmd, "HelpCmd", "&Contents...", "View helpfile", ImageList::HelpImage,
         QKeySequence(Qt::Key_F1), &TMain::HelpCmdExecute},
        {m_nextFailureCmd, "NextFailureCmd", "&Next Failure", nullptr, -1, QKeySequence(Qt::Key_F8),
         &TMain::NextFailureCmdExecute},
        {m_prevFailureCmd, "PrevFailureCmd", "&Previous Failure", nullptr, -1,
         QKeySequence(Qt::SHIFT | Qt::Key_F8), &TMain::PrevFailureCmdExecute},
    };
    for (const Command& command : commands) {
        auto* action = new QAction(tr(command.caption), this);
        action->setObjectName(QLatin1String(command.name));
        if (command.hint)
            action->setToolTip(tr(command.hint));
        if (command.image >= 0)
            action->setIcon(m_images.icon(command.image));
        action->setShortcut(command.shortcut);
        // Window-wide, so the keys reach the command whichever control has
        // the focus; a disabled action swallows nothing and runs nothing.
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, command.run);
        addAction(action);
        command.action = action;
    }
    // Stop stands in for Convert while a run goes on.
    m_stopCmd->setVisible(false);
    m_stopCmd->setEnabled(false);

    m_remFilesItm = new QAction(tr("&Remove Old Files"), this);
    m_remFilesItm->setObjectName(QStringLiteral("RemFilesItm"));
    m_remFilesItm->setCheckable(true);
    m_remFilesItm->setChecked(false);
    connect(m_remFilesItm, &QAction::triggered, this, &TMain::RemFilesItmClick);

    m_keepLoopsItm = new QAction(tr("&Keep Loops and Names"), this);
    m_keepLoopsItm->setObjectName(QStringLiteral("KeepLoopsItm"));
    m_keepLoopsItm->setCheckable(true);
    m_keepLoopsItm->setChecked(false);

    m_keepInstrumentsItm = new QAction(tr("Keep &Instruments"), this);
    m_keepInstrumentsItm->setObjectName(QStringLiteral("KeepInstrumentsItm"));
    m_keepInstrumentsItm->setCheckable(true);
    m_keepInstrumentsItm->setChecked(false);

    m_exitItem = new QAction(tr("E&xit"), this);
    m_exitItem->setObjectName(QStringLiteral("ExitItem"));
    connect(m_exitItem, &QAction::triggered, this, &TMain::ExitItemClick);

    m_aboutItem = new QAction(tr("&About..."), this);
    m_aboutItem->setObjectName(QStringLiteral("AboutItem"));
    connect(m_aboutItem, &QAction::triggered, this, &TMain::AboutItemClick);
}

void TMain::createMenus() {
    menuBar()->setObjectName(QStringLiteral("MainMenu"));

    m_fileMenu = menuBar()->addMenu(tr("&File"));
    m_fileMenu->setObjectName(QStringLiteral("FileMenu"));
    m_fileMenu->addAction(m_addCmd);
    m_fileMenu->addAction(m_addFolderCmd);
    m_fileMenu->addAction(m_clearCmd);
    m_fileMenu->addAction(m_delCmd);
    m_fileMenu->addAction(MakeSeparator(m_fileMenu, "N3"));
    m_fileMenu->addAction(m_convertCmd);
    m_fileMenu->addAction(m_stopCmd);
    m_fileMenu->addAction(m_nextFailureCmd);
    m_fileMenu->addAction(m_prevFailureCmd);
    m_fileMenu->addAction(MakeSeparator(m_fileMenu, "N4"));
    m_fileMenu->addAction(m_remFilesItm);
    m_fileMenu->addAction(m_keepLoopsItm);
    m_fileMenu->addAction(m_keepInstrumentsItm);
    m_fileMenu->addAction(MakeSeparator(m_fileMenu, "N1"));
    m_fileMenu->addAction(m_exitItem);

    m_helpMenu = menuBar()->addMenu(tr("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("Help"));
    m_helpMenu->addAction(m_helpCmd);
    m_helpMenu->addAction(MakeSeparator(m_helpMenu, "N2"));
    m_helpMenu->addAction(m_aboutItem);

    auto* menuStyle = new MenuStyle;
    menuStyle->setParent(this);
    m_fileMenu->setStyle(menuStyle);
    m_helpMenu->setStyle(menuStyle);
}

void TMain::createToolBar() {
    m_toolBar = new QToolBar(tr("Tool bar"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(ImageList::ImageSize, ImageList::ImageSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->toggleViewAction()->setEnabled(false);
    // No tool-bar menu on a right click: the bar is always there.
    setContextMenuPolicy(Qt::NoContextMenu);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    // The buttons show pictures only: screen readers get a name each.
    const auto addButton = [this](QAction* action, const char* name, const QString& spoken) {
        m_toolBar->addAction(action);
        QWidget* button = m_toolBar->widgetForAction(action);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(spoken);
    };
    addButton(m_addCmd, "AddBtn", tr("Add files"));
    addButton(m_addFolderCmd, "AddFolderBtn", tr("Add folder"));
    addButton(m_clearCmd, "ClearBtn", tr("Clear list"));
    m_toolBar->addAction(MakeSeparator(m_toolBar, "ToolButton2"));
    addButton(m_convertCmd, "ConvertBtn", tr("Convert"));
    addButton(m_stopCmd, "StopBtn", tr("Stop"));
    m_toolBar->addAction(MakeSeparator(m_toolBar, "ToolButton3"));
    addButton(m_helpCmd, "HelpBtn", tr("Help"));
}

void TMain::createCentralArea() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_fileListBox = new FileListBox(m_images, central);
    m_fileListBox->setObjectName(QStringLiteral("FileListBox"));
    layout->addWidget(m_fileListBox, 1);

    // Stands in for the status line while Convert runs.
    m_progressBar = new QProgressBar(central);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    // Which entry of how many is being converted.
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setFixedHeight(kFootHeight);
    m_progressBar->setAccessibleName(tr("Conversion progress"));
    m_progressBar->hide();
    layout->addWidget(m_progressBar);
    setCentralWidget(central);

    const FileListModel* model = m_fileListBox->entries();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TMain::CheckForEmptyList);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TMain::CheckForEmptyList);
    connect(model, &QAbstractItemModel::modelReset, this, &TMain::CheckForEmptyList);
}

void TMain::createStatusBar() {
    m_statusBar = statusBar();
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(true);
    m_statusText = new QLabel(m_statusBar);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    // A screen reader reads the line's text as its name.
    m_statusText->setAccessibleDescription(tr("Status"));
    m_statusBar->addWidget(m_statusText, 1);
}

void TMain::createListMenu() {
    m_listMenu = new QMenu(this);
    m_listMenu->setObjectName(QStringLiteral("ListMenu"));
    const auto addItem = [this](const QString& caption, const char* name, void (TMain::*run)()) {
        QAction* item = m_listMenu->addAction(caption);
        item->setObjectName(QLatin1String(name));
        connect(item, &QAction::triggered, this, run);
        return item;
    };
    m_openWaveItm = addItem(tr("&Open WAVE File"), "OpenWaveItm", &TMain::OpenWaveItmClick);
    m_showFolderItm = addItem(tr("Show in &Folder"), "ShowFolderItm", &TMain::ShowFolderItmClick);
    m_listMenu->addSeparator();
    // Removing an entry is Delete's work, for the entry the menu was opened on.
    m_removeItm = addItem(tr("&Remove from List"), "RemoveItm", &TMain::DelItmClick);
    connect(m_listMenu, &QMenu::aboutToShow, this, &TMain::updateListMenu);

    connect(m_fileListBox, &FileListBox::entryMenuRequested, this, &TMain::FileListBoxContextPopup);
    connect(m_fileListBox, &QAbstractItemView::activated, this, &TMain::FileListBoxDblClick);
}

void TMain::updateListMenu() {
    const int row = m_fileListBox->selectedIndex();
    const bool hasWave = !existingWaveOf(row).isEmpty();
    m_openWaveItm->setEnabled(hasWave);
    m_showFolderItm->setEnabled(hasWave);
    m_removeItm->setEnabled(row >= 0 && !isBusy());
}

QString TMain::existingWaveOf(int row) const {
    // A skipped entry remembers the WAVE file that was in place.
    const FileStatus status = m_fileListBox->statusAt(row);
    if (row < 0 || (status != stConverted && status != stSkipped))
        return {};
    const QString path = m_fileListBox->wavePathAt(row);
    const QFileInfo info(path);
    // A container's entry remembers its folder.
    const bool container = m_fileListBox->samplesWrittenAt(row) >= 0;
    return !path.isEmpty() && (container ? info.isDir() : info.isFile()) ? path : QString();
}

void TMain::placeOnScreen() {
    resize(500, 300);
    // Centred by hand: without a window manager nobody else places the window.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TMain::removeOldFiles() const {
    return m_removeOldFiles;
}

QString TMain::statusText() const {
    return m_statusText->text();
}

void TMain::setStatusText(const QString& text) {
    m_statusText->setText(text);
    m_statusText->setAccessibleName(text);
}

void TMain::showCount() {
    setStatusText(tr("%1 file(s)").arg(m_fileListBox->count()));
}

void TMain::AddCmdExecute() {
    if (isBusy())
        return;
    const std::optional<QStringList> chosen = m_dialogs.OpenFiles(this, m_lastAddedFile);
    if (chosen && !chosen->isEmpty()) {
        m_lastAddedFile = chosen->first();
        m_fileListBox->replaceAll(*chosen);
    }
    showCount();
}

void TMain::ClearCmdExecute() {
    if (isBusy())
        return;
    m_fileListBox->clear();
    showCount();
}

void TMain::DelItmClick() {
    if (isBusy())
        return;
    m_fileListBox->deleteAt(m_fileListBox->selectedIndex());
    showCount();
}

void TMain::ConvertCmdExecute() {
    if (isBusy())
        return;
    std::map<std::filesystem::path, std::string> unreadFolders = readFoldersAgain();
    const int count = m_fileListBox->count();
    m_tally = RunTally();
    m_runRows.clear();
    // The real source, whatever the entry's text says after a failure. The
    // run starts every entry afresh; one it does not reach keeps its status
    // in the list, where only finished entries are written back. An entry
    // whose source an earlier run removed is finished: it is left alone.
    const FileListModel* model = m_fileListBox->entries();
    const std::size_t runCount = model->runnableCount();
    m_tally.leftAlone = static_cast<std::size_t>(count) - runCount;
    m_tally.total = runCount;
    if (runCount == 0) {
        setStatusText(BatchSummary(m_tally));
        return;
    }
    batch::BatchOptions options;
    options.convert.removeSource = m_removeOldFiles;
    options.convert.keepLoops = m_keepLoopsItm->isChecked();
    options.existing = batch::ExistingTargets::Ask;

    const bool instruments = m_keepInstrumentsItm->isChecked();
    // The entries are made on the run's worker: the list, which belongs to
    // the run now, is only read until the first results come back, and the
    // rows are only looked at once they do.
    m_run = std::make_unique<WindowRun>(
        m_dialogs, this, runCount,
        [this, model, refusals = std::move(unreadFolders)](batch::EntryList& entries) {
            model->appendSources(entries, m_runRows, refusals);
        },
        options, m_makeWork ? m_makeWork : batch::WorkForSources(instruments));
    connect(m_run.get(), &WindowRun::changed, this, &TMain::takeRunProgress);
    connect(m_run.get(), &WindowRun::finished, this, &TMain::runFinished);

    m_progressBar->setRange(0, kProgressSteps);
    m_progressBar->setValue(0);
    m_progressBar->setFormat(tr("Converting file %1 of %2").arg(1).arg(runCount));
    m_statusBar->hide();
    m_progressBar->show();
    CheckForEmptyList();
    m_run->start();
}

std::map<std::filesystem::path, std::string> TMain::readFoldersAgain() {
    std::map<std::filesystem::path, std::string> unread;
    std::vector<FileListModel::NewFile> found;
    std::vector<std::filesystem::path> nowRead;
    for (int i = 0; i < m_fileListBox->count(); ++i) {
        if (m_fileListBox->statusAt(i) != stFailed)
            continue;
        const std::filesystem::path folder = m_fileListBox->sourceAt(i);
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec))
            continue;
        bool failed = false;
        for (FileListModel::NewFile& file :
             DroppedFiles({QUrl::fromLocalFile(ShownPath(folder))})) {
            if (file.source == folder && !file.failure.isEmpty()) {
                unread[folder] = file.failure.toStdString();
                failed = true;
            } else {
                found.push_back(std::move(file));
            }
        }
        if (!failed)
            nowRead.push_back(folder);
    }
    if (!found.empty())
        m_fileListBox->addFiles(found);
    // A folder that reads now is no entry of its own any more.
    for (const std::filesystem::path& folder : nowRead) {
        for (int i = 0; i < m_fileListBox->count(); ++i) {
            if (m_fileListBox->sourceAt(i) == folder) {
                m_fileListBox->deleteAt(i);
                break;
            }
        }
    }
    return unread;
}

void TMain::StopCmdExecute() {
    if (m_run)
        m_run->stop();
}

void TMain::takeRunProgress() {
    if (!m_run)
        return;
    WindowRun::Finished finished = m_run->takeFinished();
    if (!finished.empty()) {
        // All of them as one change of the list. Entries this run did not
        // write keep where an earlier one wrote, unless a skip found a WAVE
        // file in place.
        std::vector<FileListModel::Result> results;
        results.reserve(finished.size());
        for (WindowRun::Done& done : finished) {
            const auto status = static_cast<FileStatus>(done.status);
            m_tally.failed += status == stFailed ? 1 : 0;
            m_tally.skipped += status == stSkipped ? 1 : 0;
            m_tally.sourcesRemoved += done.sourceRemoved ? 1 : 0;
            QStringList sampleFailures;
            for (const std::string& line : done.sampleFailures)
                sampleFailures << QString::fromStdString(line);
            // A skipped entry keeps its path as its text; why it was
            // skipped, where the run says, is the first line of its note.
            QString note = QString::fromStdString(done.note);
            if (status == stSkipped && !done.message.empty())
                note = QString::fromStdString(done.message) +
                       (note.isEmpty() ? QString() : QLatin1Char('\n') + note);
            results.push_back(
                {m_runRows.at(done.index), status,
                 status == stFailed ? QString::fromStdString(done.message) : QString(),
                 std::move(done.wave), done.samplesWritten, done.instrumentsWritten,
                 done.sourceRemoved, std::move(sampleFailures), std::move(note)});
        }
        m_fileListBox->setResults(std::move(results));
    }
    const WindowRun::Progress progress = m_run->progress();
    const std::size_t total = m_run->total();
    const double inFile = progress.bytesTotal > 0 && progress.done == progress.current
                              ? double(progress.bytesDone) / double(progress.bytesTotal)
                              : 0.0;
    const double share = (double(progress.done) + inFile) / double(total);
    const std::size_t shown = std::min(progress.done + 1, total);
    // The text first: the bar repaints itself at once when its value moves
    // far enough, and that one painting then shows the new text too.
    const QString text = tr("Converting file %1 of %2").arg(shown).arg(total);
    if (text != m_progressBar->format()) {
        m_progressBar->setFormat(text);
        m_progressBar->setAccessibleDescription(text);
    }
    m_progressBar->setValue(int(share * kProgressSteps));
}

void TMain::runFinished() {
    takeRunProgress();
    const batch::BatchResult result = m_run->result();
    // Deleted once its signal has returned.
    m_run.release()->deleteLater();

    // After Abort or Stop the list stays in the order the user saw.
    if (!result.aborted && !result.stopped)
        m_fileListBox->resort();
    m_progressBar->hide();
    m_tally.converted = result.converted;
    m_tally.aborted = result.aborted;
    m_tally.stopped = result.stopped;
    setStatusText(BatchSummary(m_tally));
    m_statusBar->show();
    // Convert now sits where Stop was, under the mouse: a second click of
    // a double click on Stop must not start a run.
    m_settling = true;
    QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] {
        m_settling = false;
        CheckForEmptyList();
    });
    CheckForEmptyList();
    if (m_closeAfterRun)
        close();
}

void TMain::HelpCmdExecute() {
    openHelpPage();
}

void TMain::CheckForEmptyList() {
    const bool running = isRunning();
    const bool busy = isBusy();
    const bool hasEntries = m_fileListBox->count() > 0;
    m_addCmd->setEnabled(!busy);
    m_addFolderCmd->setEnabled(!busy);
    m_clearCmd->setEnabled(hasEntries && !busy);
    m_delCmd->setEnabled(hasEntries && !busy);
    m_convertCmd->setEnabled(hasEntries && !busy && !m_settling);
    m_convertCmd->setVisible(!running);
    m_stopCmd->setEnabled(running);
    m_stopCmd->setVisible(running);
    m_remFilesItm->setEnabled(!running);
    m_keepLoopsItm->setEnabled(!running);
    m_keepInstrumentsItm->setEnabled(!running);
}

void TMain::RemFilesItmClick() {
    if (isRunning())
        return;
    // A click on the menu item has already flipped a checkable action's mark;
    // the option is flipped here and the mark follows it, so a direct call
    // and a click agree.
    m_removeOldFiles = !m_removeOldFiles;
    m_remFilesItm->setChecked(m_removeOldFiles);
}

void TMain::AboutItemClick() {
    openHelpPage();
}

void TMain::ExitItemClick() {
    close();
}

void TMain::FileListBoxContextPopup(const QPoint& globalPos) {
    m_listMenu->popup(globalPos);
}

void TMain::FileListBoxDblClick(const QModelIndex& index) {
    const QString wave = existingWaveOf(index.row());
    if (!wave.isEmpty())
        openOrSay(wave);
}

void TMain::OpenWaveItmClick() {
    const QString wave = existingWaveOf(m_fileListBox->selectedIndex());
    if (!wave.isEmpty())
        openOrSay(wave);
}

void TMain::ShowFolderItmClick() {
    const QString wave = existingWaveOf(m_fileListBox->selectedIndex());
    if (wave.isEmpty())
        return;
    // The file manager shows the WAVE file (a container's folder) selected;
    // without one the desktop opens the folder that holds it.
    if (m_dialogs.ShowInFileManager(wave))
        return;
    const QFileInfo info(wave);
    openOrSay(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

void TMain::openOrSay(const QString& path) {
    if (!m_dialogs.OpenLocalFile(path))
        m_dialogs.ShowCannotOpen(this, path);
}

void TMain::NextFailureCmdExecute() {
    selectFailure(+1);
}

void TMain::PrevFailureCmdExecute() {
    selectFailure(-1);
}

void TMain::selectFailure(int step) {
    const int row = m_fileListBox->entries()->nextFailure(m_fileListBox->selectedIndex(), step);
    if (row < 0)
        return;
    m_fileListBox->setSelectedIndex(row);
    m_fileListBox->scrollTo(m_fileListBox->model()->index(row, 0));
}

void TMain::AddFolderCmdExecute() {
    if (isBusy())
        return;
    const std::optional<QString> folder = m_dialogs.ChooseFolder(this);
    if (folder)
        addDropped({QUrl::fromLocalFile(*folder)});
    else
        showCount();
}

void TMain::addDropped(const QList<QUrl>& urls) {
    if (isBusy())
        return;
    // A folder may hold a whole library: it is walked, and its files checked
    // against the list, sorted and placed, on a thread of its own while the
    // window goes on handling its events. The list, which the walk reads,
    // takes them in one change once they are ready; until then no command
    // changes it.
    m_listing = true;
    m_listingStop = std::stop_source();
    CheckForEmptyList();
    setStatusText(tr("Adding files..."));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    FileListModel::Addition addition;
    const FileListModel* model = m_fileListBox->entries();
    QEventLoop ready;
    std::atomic<bool> done{false};
    std::thread walk([&, stop = m_listingStop.get_token()] {
        ForEachDropped(urls, [&](const std::filesystem::path& source, const QString& failure) {
            addition.add(source, failure);
        });
        model->prepare(addition, stop);
        done = true;
        QMetaObject::invokeMethod(&ready, &QEventLoop::quit, Qt::QueuedConnection);
    });
    ready.exec();
    // Left early only when the program quits: what was found is not needed.
    if (!done)
        m_listingStop.request_stop();
    walk.join();
    m_fileListBox->addPrepared(std::move(addition));
    QGuiApplication::restoreOverrideCursor();
    m_listing = false;
    showCount();
    CheckForEmptyList();
    if (m_closeAfterRun)
        close();
}

bool TMain::chooseDropAction(QDropEvent* event) const {
    // While Convert runs the list belongs to the run; while files are added,
    // to them.
    if (isBusy())
        return false;
    // The files are only read: a copy, or a link when that is all the source
    // offers, but never a move, after which the source would delete them.
    if (event->possibleActions().testFlag(Qt::CopyAction))
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions().testFlag(Qt::LinkAction))
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    return true;
}

void TMain::dragEnterEvent(QDragEnterEvent* event) {
    if (chooseDropAction(event) && !LocalFileUrls(event->mimeData()).isEmpty())
        event->accept();
    else
        event->ignore();
}

void TMain::dragMoveEvent(QDragMoveEvent* event) {
    // What the drag carries was looked at when it entered.
    if (chooseDropAction(event))
        event->accept();
    else
        event->ignore();
}

void TMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = LocalFileUrls(event->mimeData());
    if (!chooseDropAction(event) || urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    addDropped(urls);
}

void TMain::closeEvent(QCloseEvent* event) {
    if (m_listing) {
        // Files being added: the window closes once the walk has ended.
        m_closeAfterRun = true;
        m_listingStop.request_stop();
        event->ignore();
        return;
    }
    if (isRunning()) {
        // The run ends as by Stop; the window closes when it has.
        m_closeAfterRun = true;
        m_run->stop();
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TMain::openHelpPage() {
    // Where the desktop has no browser to open it, the program shows the
    // page itself.
    const QString page = FindHelpPage(QCoreApplication::applicationDirPath());
    if (!m_dialogs.OpenLocalFile(page))
        m_dialogs.ShowHelpPage(this, page);
}
