#pragma once

#include <functional>
#include <optional>
#include <string_view>

// The answers to "Overwrite existing file ...?", as in the window.
enum class Answer {
    Yes,    // overwrite this one
    No,     // keep this one, skip its source
    Abort,  // stop the run here
    Ignore, // skip this one and every later existing one
    All,    // overwrite this one and every later one
};

// Reads a typed answer: the word or its letter (y, n, a, i, l), in any case,
// blanks around it ignored. An empty line is Yes, the prompt's default.
// Anything else is no answer.
std::optional<Answer> ParseAnswer(std::string_view text);

// Decides per file whether to convert over an existing target, keeping the
// All and Ignore answers for the rest of the run.
class OverwritePolicy {
public:
    enum class Mode { Skip, Overwrite, Ask };
    enum class Action { Convert, Skip, Abort };

    explicit OverwritePolicy(Mode mode) : m_mode(mode) {}

    // `ask` is called only when the user has to answer for this file.
    Action Decide(bool targetExists, const std::function<Answer()>& ask);

private:
    Mode m_mode;
    bool m_overwriteAll = false;
    bool m_skipAll = false;
};
