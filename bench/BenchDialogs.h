/*
 * Stands in for the user during benchmark runs. ChooseFolder returns the folder given at
 * construction. Every other question, and ChooseFolder when that folder is empty, prints the
 * program name with "unexpected question" to standard error and exits the process with status 1.
 */
#pragma once

#include "UserDialogs.h"

#include <cstdio>
#include <cstdlib>

// The user of a benchmark: Add Folder chooses `folder`, and any other
// question means the set-up broke (a run over fresh targets asks nothing).
class BenchDialogs : public UserDialogs {
public:
    // Only the pointer to `program` is kept, so its text must outlive the object.
    BenchDialogs(const char* program, QString folder = {})
        : m_program(program), m_folder(std::move(folder)) {}
    std::optional<QStringList> OpenFiles(QWidget*, const QString&) override { die(); }
    OverwriteAnswer AskOverwrite(QWidget*, const QString&) override { die(); }
    OverwriteAnswer AskOverwriteContainer(QWidget*, const QString&, const QString&, int,
                                          int) override {
        die();
    }
    std::optional<QString> AskRenameFolder(QWidget*, const QString&) override { die(); }
    std::optional<QString> AskRename(QWidget*, const QString&) override { die(); }
    std::optional<QString> ChooseFolder(QWidget*) override {
        if (m_folder.isEmpty())
            die();
        return m_folder;
    }
    bool OpenLocalFile(const QString&) override { die(); }
    bool ShowInFileManager(const QString&) override { die(); }
    void ShowHelpPage(QWidget*, const QString&) override { die(); }
    void ShowCannotOpen(QWidget*, const QString&) override { die(); }

private:
    // [[noreturn]] lets the overrides that return a value end in this call without a return
    // statement.
    [[noreturn]] void die() const {
        std::fprintf(stderr, "%s: unexpected question\n", m_program);
        std::exit(1);
    }
    const char* m_program;
    QString m_folder;
};
