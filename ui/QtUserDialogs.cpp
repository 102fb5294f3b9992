#include "QtUserDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#if ORVIK_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace {

enum class Placement {
    Centred,    // in the middle of the screen
    UpperThird, // centred across, the top a third of the free height down
};

// A dialog that places itself on its screen when shown, after Qt has sized
// it and put it over its parent.
template <typename Dialog> class PlacedDialog : public Dialog {
public:
    PlacedDialog(QWidget* parent, Placement placement) : Dialog(parent), m_placement(placement) {}

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        const QScreen* screen = this->screen();
        if (!screen)
            return;
        const QRect free = screen->availableGeometry();
        const QSize size = this->frameGeometry().size();
        const int x = free.left() + (free.width() - size.width()) / 2;
        const int spare = free.height() - size.height();
        const int y = free.top() + (m_placement == Placement::Centred ? spare / 2 : spare / 3);
        this->move(x, y);
    }

private:
    Placement m_placement;
};

} // namespace

std::optional<QStringList> QtUserDialogs::OpenFiles(QWidget* parent, const QString& initialFile) {
    PlacedDialog<QFileDialog> dialog(parent, Placement::UpperThird);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Patterns are separated by blanks: Qt reads "*.it;*.s3m" as one pattern.
    dialog.setNameFilters(
        {QStringLiteral("All files (*.*)"), QStringLiteral("Impulse Tracker sample (*.its)"),
         QStringLiteral("Scream Tracker sample (*.st3)"),
         QStringLiteral("Modules and instruments (*.it *.s3m *.xm *.mod mod.* *.iti *.xi)"),
         QStringLiteral(
             "All sample types (*.its *.st3 *.s3i *.it *.s3m *.xm *.mod mod.* *.iti *.xi)")});
    dialog.selectNameFilter(QStringLiteral("All files (*.*)"));
    dialog.setSizeGripEnabled(true);
    if (!initialFile.isEmpty())
        dialog.selectFile(initialFile);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

namespace {

// The "Confirm" box with `text` and the five answers.
UserDialogs::OverwriteAnswer AskConfirm(QWidget* parent, const QString& text) {
    using OverwriteAnswer = UserDialogs::OverwriteAnswer;
    PlacedDialog<QMessageBox> box(parent, Placement::Centred);
    box.setObjectName(QStringLiteral("OverwritePrompt"));
    box.setWindowTitle(QStringLiteral("Confirm"));
    box.setIcon(QMessageBox::Question);
    // A path may hold '<' or '&': never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);

    // One role for all five keeps them in the order added on every platform's
    // button layout.
    const struct {
        const char* text;
        OverwriteAnswer answer;
    } kButtons[] = {
        {"&Yes", OverwriteAnswer::Yes},     {"&No", OverwriteAnswer::No},
        {"&Abort", OverwriteAnswer::Abort}, {"&Ignore", OverwriteAnswer::Ignore},
        {"&All", OverwriteAnswer::All},
    };
    QList<QPair<QAbstractButton*, OverwriteAnswer>> buttons;
    for (const auto& b : kButtons)
        buttons.append(
            {box.addButton(QString::fromLatin1(b.text), QMessageBox::ActionRole), b.answer});
    box.setDefaultButton(static_cast<QPushButton*>(buttons[0].first));
    // Escape and the close box both answer No.
    box.setEscapeButton(buttons[1].first);

    box.exec();
    for (const auto& [button, answer] : buttons)
        if (button == box.clickedButton())
            return answer;
    return OverwriteAnswer::No;
}

// A folder dialog titled `title`, starting in `start` (or where the last one
// was): the folder chosen, or nothing when cancelled.
std::optional<QString> PickFolder(QWidget* parent, const char* name, const char* title,
                                  const QString& start) {
    PlacedDialog<QFileDialog> dialog(parent, Placement::UpperThird);
    dialog.setObjectName(QLatin1String(name));
    dialog.setWindowTitle(QLatin1String(title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSizeGripEnabled(true);
    if (!start.isEmpty())
        dialog.setDirectory(start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

UserDialogs::OverwriteAnswer QtUserDialogs::AskOverwrite(QWidget* parent, const QString& target) {
    return AskConfirm(parent, QStringLiteral("Overwrite existing file \"") + target +
                                  QStringLiteral("\" ?"));
}

UserDialogs::OverwriteAnswer QtUserDialogs::AskOverwriteContainer(QWidget* parent,
                                                                  const QString& source,
                                                                  const QString& folder,
                                                                  int existing, int total) {
    return AskConfirm(parent, ContainerQuestionText(source, folder, existing, total));
}

std::optional<QString> QtUserDialogs::AskRenameFolder(QWidget* parent, const QString& folder) {
    return PickFolder(parent, "RenameFolderDialog", "Choose another folder",
                      QFileInfo(folder).absolutePath());
}

std::optional<QString> QtUserDialogs::AskRename(QWidget* parent, const QString& target) {
    PlacedDialog<QFileDialog> dialog(parent, Placement::UpperThird);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setWindowTitle(QStringLiteral("Rename file"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        {QStringLiteral("All files (*.*)"), QStringLiteral("Wave files (*.wav)")});
    dialog.selectNameFilter(QStringLiteral("All files (*.*)"));
    // The name is used as typed: no extension is added, and replacing an
    // existing file is confirmed by the dialog itself.
    dialog.setDefaultSuffix(QString());
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setSizeGripEnabled(true);
    dialog.selectFile(target);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen.first();
}

void QtUserDialogs::TellRenameRefused(QWidget* parent, const QString& chosen,
                                      const QString& reason) {
    QMessageBox::warning(parent, QStringLiteral("Rename file"),
                         QStringLiteral("%1\n\ncannot be used: %2.").arg(chosen, reason));
}

std::optional<QString> QtUserDialogs::ChooseFolder(QWidget* parent) {
    return PickFolder(parent, "FolderDialog", "Add Folder", QString());
}

bool QtUserDialogs::OpenLocalFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool QtUserDialogs::ShowInFileManager(const QString& path) {
#if ORVIK_HAVE_DBUS
    // The freedesktop.org file manager interface: the file manager opens the
    // folder with the item selected.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
#else
    Q_UNUSED(path);
    return false;
#endif
}

void QtUserDialogs::ShowHelpPage(QWidget* parent, const QString& page) {
    // One viewer, brought forward again by later requests.
    if (!m_helpViewer) {
        auto* viewer = new QDialog(parent, Qt::Window);
        viewer->setObjectName(QStringLiteral("HelpViewer"));
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("Orvik Help"));
        auto* layout = new QVBoxLayout(viewer);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* browser = new QTextBrowser(viewer);
        browser->setObjectName(QStringLiteral("HelpBrowser"));
        // Links within the page are followed here; links to the web go to
        // the desktop's browser.
        browser->setOpenExternalLinks(true);
        layout->addWidget(browser);
        // Within the screen, whatever its scale.
        QSize size(720, 560);
        if (const QScreen* screen = (parent ? parent->screen() : viewer->screen()))
            size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
        viewer->resize(size);
        m_helpViewer = viewer;
    }
    auto* browser = m_helpViewer->findChild<QTextBrowser*>();
    browser->setSource(QUrl::fromLocalFile(page));
    if (browser->document()->isEmpty())
        browser->setPlainText(QStringLiteral("The help page %1 could not be read.").arg(page));
    m_helpViewer->show();
    m_helpViewer->raise();
    m_helpViewer->activateWindow();
}

void QtUserDialogs::ShowCannotOpen(QWidget* parent, const QString& path) {
    PlacedDialog<QMessageBox> box(parent, Placement::Centred);
    box.setObjectName(QStringLiteral("CannotOpenBox"));
    box.setWindowTitle(QStringLiteral("Orvik"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("No program on this desktop opens\n%1").arg(path));
    // The path can be selected with the mouse or the keyboard, or copied
    // whole with the button.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* copy = box.addButton(QStringLiteral("&Copy Path"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Close);
    box.exec();
    if (box.clickedButton() == copy)
        QApplication::clipboard()->setText(path);
}
