#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The question asked once about a container whose WAVE files exist:
// "SOURCE\n7 of 18 WAVE files in "FOLDER" exist. Overwrite them?"
inline QString ContainerQuestionText(const QString& source, const QString& folder, int existing,
                                     int total) {
    return QStringLiteral("\"%1\"\n%2 of %3 WAVE files in \"%4\" exist. Overwrite them?")
        .arg(source)
        .arg(existing)
        .arg(total)
        .arg(folder);
}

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
    // The "Confirm" box asked once about a module or an instrument (`source`)
    // when `existing` of the `total` WAVE files it writes into `folder`
    // exist already.
    virtual OverwriteAnswer AskOverwriteContainer(QWidget* parent, const QString& source,
                                                  const QString& folder, int existing,
                                                  int total) = 0;
    // After No for a container: the folder chosen instead of `folder`, or
    // nothing when cancelled.
    virtual std::optional<QString> AskRenameFolder(QWidget* parent, const QString& folder) = 0;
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
    // The folder dialog of Add Folder: the folder chosen, or nothing when
    // cancelled.
    virtual std::optional<QString> ChooseFolder(QWidget* parent) = 0;
    // Opens a local file or folder (the help page, a WAVE file, the folder
    // holding it) with the desktop's default handler; false when the desktop
    // has none to start.
    virtual bool OpenLocalFile(const QString& path) = 0;
    // Asks the desktop's file manager to show `path` selected in its folder;
    // false when no file manager takes such a request.
    virtual bool ShowInFileManager(const QString& path) = 0;
    // Shows the help page `page` in the program's own viewer.
    virtual void ShowHelpPage(QWidget* parent, const QString& page) = 0;
    // Tells that the desktop could not open `path`, naming it so that it can
    // be copied.
    virtual void ShowCannotOpen(QWidget* parent, const QString& path) = 0;
};
