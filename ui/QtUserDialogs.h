#pragma once

#include "UserDialogs.h"

#include <QPointer>

class QDialog;

// The dialogs of the running program: Qt's file dialogs and message box, the
// desktop's openers and file manager, and a help viewer of its own.
class QtUserDialogs : public UserDialogs {
public:
    std::optional<QStringList> OpenFiles(QWidget* parent, const QString& initialFile) override;
    OverwriteAnswer AskOverwrite(QWidget* parent, const QString& target) override;
    std::optional<QString> AskRename(QWidget* parent, const QString& target) override;
    void TellRenameRefused(QWidget* parent, const QString& chosen, const QString& reason) override;
    OverwriteAnswer AskOverwriteContainer(QWidget* parent, const QString& source,
                                          const QString& folder, int existing, int total) override;
    std::optional<QString> AskRenameFolder(QWidget* parent, const QString& folder) override;
    std::optional<QString> ChooseFolder(QWidget* parent) override;
    bool OpenLocalFile(const QString& path) override;
    bool ShowInFileManager(const QString& path) override;
    void ShowHelpPage(QWidget* parent, const QString& page) override;
    void ShowCannotOpen(QWidget* parent, const QString& path) override;

private:
    QPointer<QDialog> m_helpViewer;
};
