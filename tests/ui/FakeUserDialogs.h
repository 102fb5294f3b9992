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
        enum Kind { Overwrite, Rename } kind;
        QString target;              // the path the question must be about
        Answer answer = Answer::Yes; // for Overwrite
        QString chosen{};            // for Rename: the path confirmed; empty to cancel
    };

    std::deque<std::optional<QStringList>> openAnswers;
    std::deque<Step> script;

    void expectOverwrite(const QString& target, Answer answer) {
        script.push_back({Step::Overwrite, target, answer});
    }
    void expectRename(const QString& target, const QString& chosen) {
        script.push_back({Step::Rename, target, Answer::Yes, chosen});
    }

    // Called at each overwrite or rename question before it is answered.
    std::function<void()> whenAsked;

    // What the window asked, in order.
    QStringList openInitialFiles;
    QStringList asked; // "overwrite TARGET", "rename TARGET"
    QStringList openedFiles;
    QStringList unexpected;

    std::optional<QStringList> OpenFiles(QWidget*, const QString& initialFile) override {
        openInitialFiles << initialFile;
        if (openAnswers.empty()) {
            fail(QStringLiteral("open dialog"));
            return std::nullopt;
        }
        // Taken apart by hand: a copy of the optional upsets GCC 12's
        // uninitialised-use warning at -O3.
        const bool given = openAnswers.front().has_value();
        QStringList chosen = given ? *openAnswers.front() : QStringList();
        openAnswers.pop_front();
        return given ? std::optional<QStringList>(std::move(chosen)) : std::nullopt;
    }

    OverwriteAnswer AskOverwrite(QWidget*, const QString& target) override {
        const auto step = next(Step::Overwrite, target);
        // A run that went astray ends at once.
        return step ? step->answer : Answer::Abort;
    }

    std::optional<QString> AskRename(QWidget*, const QString& target) override {
        const auto step = next(Step::Rename, target);
        if (!step || step->chosen.isEmpty())
            return std::nullopt;
        return step->chosen;
    }

    void OpenLocalFile(const QString& path) override { openedFiles << path; }

    bool allAnswered() const {
        return openAnswers.empty() && script.empty() && unexpected.isEmpty();
    }

private:
    std::optional<Step> next(Step::Kind kind, const QString& target) {
        const QString question =
            (kind == Step::Overwrite ? QStringLiteral("overwrite ") : QStringLiteral("rename ")) +
            target;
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
