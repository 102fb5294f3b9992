#pragma once

#include "UserDialogs.h"

#include <QStringList>
#include <QTest>

#include <deque>

// Answers the window's questions from queues filled by the test. A question
// with no answer queued fails the test; so does an answer left unused, when
// the test checks allAnswered().
class FakeUserDialogs : public UserDialogs {
public:
    std::deque<std::optional<QStringList>> openAnswers;
    std::deque<OverwriteAnswer> overwriteAnswers;
    std::deque<std::optional<QString>> renameAnswers;

    // What the window asked, in order.
    QStringList openInitialFiles;
    QStringList overwriteTargets;
    QStringList renameTargets;
    QStringList openedFiles;

    std::optional<QStringList> OpenFiles(QWidget*, const QString& initialFile) override {
        openInitialFiles << initialFile;
        return pop(openAnswers, "open dialog");
    }

    OverwriteAnswer AskOverwrite(QWidget*, const QString& target) override {
        overwriteTargets << target;
        if (overwriteAnswers.empty()) {
            unexpected("overwrite prompt");
            return OverwriteAnswer::Abort;
        }
        const OverwriteAnswer answer = overwriteAnswers.front();
        overwriteAnswers.pop_front();
        return answer;
    }

    std::optional<QString> AskRename(QWidget*, const QString& target) override {
        renameTargets << target;
        return pop(renameAnswers, "rename dialog");
    }

    void OpenLocalFile(const QString& path) override { openedFiles << path; }

    bool allAnswered() const {
        return openAnswers.empty() && overwriteAnswers.empty() && renameAnswers.empty();
    }

private:
    template <typename T>
    std::optional<T> pop(std::deque<std::optional<T>>& queue, const char* what) {
        if (queue.empty()) {
            unexpected(what);
            return std::nullopt;
        }
        const bool given = queue.front().has_value();
        T answer = given ? *queue.front() : T();
        queue.pop_front();
        return given ? std::optional<T>(std::move(answer)) : std::nullopt;
    }

    static void unexpected(const char* what) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected %1").arg(QLatin1String(what))), __FILE__,
                     __LINE__);
    }
};
