#pragma once

#include "UserDialogs.h"

// The dialogs of the running program: Qt's file dialogs and message box.
class QtUserDialogs : public UserDialogs {
public:
    std::optional<QStringList> OpenFiles(QWidget* parent, const QString& initialFile) override;
    OverwriteAnswer AskOverwrite(QWidget* parent, const QString& target) override;
    std::optional<QString> AskRename(QWidget* parent, const QString& target) override;
    void TellRenameRefused(QWidget* parent, const QString& chosen, const QString& reason) override;
    void OpenLocalFile(const QString& path) override;
};
