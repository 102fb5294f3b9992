#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Everything the window asks of the user or of the desktop. The window uses
// QtUserDialogs; tests hand it a scripted fake instead.
class UserDialogs {
public:
    enum class OverwriteAnswer { Yes, No, Abort, Ignore, All };

    virtual ~UserDialogs() = default;

    // The open dialog: the full paths chosen, or nothing when cancelled.
    virtual std::optional<QStringList> OpenFiles(QWidget* parent, const QString& initialFile) = 0;
    // The "Confirm" box asked when `target` exists already.
    virtual OverwriteAnswer AskOverwrite(QWidget* parent, const QString& target) = 0;
    // The "Rename file" dialog, pre-filled with `target`: the path confirmed,
    // or nothing when cancelled.
    virtual std::optional<QString> AskRename(QWidget* parent, const QString& target) = 0;
    // Says why `chosen`, confirmed in the "Rename file" dialog, cannot be
    // used; the dialog is shown again afterwards.
    virtual void TellRenameRefused(QWidget* parent, const QString& chosen, const QString& reason) {
        (void)parent;
        (void)chosen;
        (void)reason;
    }
    // Opens a local file or folder (the help page, a WAVE file, the folder
    // holding it) with the desktop's default handler.
    virtual void OpenLocalFile(const QString& path) = 0;
};
