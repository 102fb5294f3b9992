#pragma once

#include "UserDialogs.h"

#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>

// Answers the window's questions from a script filled by the test. The
// overwrite prompt and the rename dialog must come in the scripted order and
// about the scripted target; the open dialog takes its answers from a queue of
// its own. Every question that was not expected is noted (and fails the test);
// so is a scripted answer left unused, when the test checks allAnswered().
class FakeUserDialogs : public UserDialogs {
public:
    using Answer = OverwriteAnswer;

    // One expected question with its answer.
    struct Step {
        enum Kind { Overwrite, Rename, Container, RenameFolder } kind;
        QString target;              // the path the question must be about
        Answer answer = Answer::Yes; // for Overwrite
        QString chosen{};            // for Rename: the path confirmed; empty to cancel
    };

    std::deque<std::optional<QStringList>> openAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    // Whether the desktop has an opener for files, and a file manager that
    // shows an item selected.
    bool desktopOpens = true;
    bool fileManager = false;
    std::deque<Step> script;

    void expectOverwrite(const QString& target, Answer answer) {
        script.push_back({Step::Overwrite, target, answer});
    }
    void expectRename(const QString& target, const QString& chosen) {
        script.push_back({Step::Rename, target, Answer::Yes, chosen});
    }
    // `question` is the container question's whole text.
    void expectContainer(const QString& question, Answer answer) {
        script.push_back({Step::Container, question, answer});
    }
    void expectRenameFolder(const QString& folder, const QString& chosen) {
        script.push_back({Step::RenameFolder, folder, Answer::Yes, chosen});
    }

    // Called at each overwrite or rename question before it is answered.
    std::function<void()> whenAsked;

    // What the window asked, in order.
    QStringList openInitialFiles;
    QStringList asked; // "overwrite TARGET", "rename TARGET", "container QUESTION", ...
    QStringList openedFiles;
    QStringList shownInFileManager;
    QStringList helpPagesShown;  // in the program's own viewer
    QStringList cannotOpenShown; // paths told as not opened
    QStringList unexpected;

    std::optional<QStringList> OpenFiles(QWidget*, const QString& initialFile) override {
        openInitialFiles << initialFile;
        return take(openAnswers, QStringLiteral("open dialog"));
    }

    OverwriteAnswer AskOverwrite(QWidget*, const QString& target) override {
        const auto step = next(Step::Overwrite, target);
        // A run that went astray ends at once.
        return step ? step->answer : Answer::Abort;
    }

    std::optional<QString> AskRename(QWidget*, const QString& target) override {
        return chosenIn(next(Step::Rename, target));
    }

    OverwriteAnswer AskOverwriteContainer(QWidget*, const QString& source, const QString& folder,
                                          int existing, int total) override {
        const auto step =
            next(Step::Container, ContainerQuestionText(source, folder, existing, total));
        return step ? step->answer : Answer::Abort;
    }

    std::optional<QString> AskRenameFolder(QWidget*, const QString& folder) override {
        return chosenIn(next(Step::RenameFolder, folder));
    }

    std::optional<QString> ChooseFolder(QWidget*) override {
        return take(folderAnswers, QStringLiteral("folder dialog"));
    }

    bool OpenLocalFile(const QString& path) override {
        openedFiles << path;
        return desktopOpens;
    }
    bool ShowInFileManager(const QString& path) override {
        shownInFileManager << path;
        return fileManager;
    }
    void ShowHelpPage(QWidget*, const QString& page) override { helpPagesShown << page; }
    void ShowCannotOpen(QWidget*, const QString& path) override { cannotOpenShown << path; }

    bool allAnswered() const {
        return openAnswers.empty() && folderAnswers.empty() && script.empty() &&
               unexpected.isEmpty();
    }

private:
    static std::optional<QString> chosenIn(const std::optional<Step>& step) {
        if (!step || step->chosen.isEmpty())
            return std::nullopt;
        return step->chosen;
    }

    // The next queued answer of a dialog, or a failure when none is queued.
    template <typename T>
    std::optional<T> take(std::deque<std::optional<T>>& answers, const QString& dialog) {
        if (answers.empty()) {
            fail(dialog);
            return std::nullopt;
        }
        // Taken apart by hand: a copy of the optional upsets GCC 12's
        // uninitialised-use warning at -O3.
        const bool given = answers.front().has_value();
        T chosen = given ? *answers.front() : T();
        answers.pop_front();
        return given ? std::optional<T>(std::move(chosen)) : std::nullopt;
    }

    std::optional<Step> next(Step::Kind kind, const QString& target) {
        static const char* const kNames[] = {"overwrite ", "rename ", "container ",
                                             "rename folder "};
        const QString question = QLatin1String(kNames[kind]) + target;
        asked << question;
        if (whenAsked)
            whenAsked();
        if (script.empty() || script.front().kind != kind || script.front().target != target) {
            fail(question);
            return std::nullopt;
        }
        Step step = script.front();
        script.pop_front();
        return step;
    }

    void fail(const QString& question) {
        unexpected << question;
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1").arg(question)), __FILE__, __LINE__);
    }
};
