#include "QtUserDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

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

UserDialogs::OverwriteAnswer QtUserDialogs::AskOverwrite(QWidget* parent, const QString& target) {
    PlacedDialog<QMessageBox> box(parent, Placement::Centred);
    box.setObjectName(QStringLiteral("OverwritePrompt"));
    box.setWindowTitle(QStringLiteral("Confirm"));
    box.setIcon(QMessageBox::Question);
    // A path may hold '<' or '&': never let it be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Overwrite existing file \"") + target + QStringLiteral("\" ?"));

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

void QtUserDialogs::OpenLocalFile(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
