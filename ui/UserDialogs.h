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
