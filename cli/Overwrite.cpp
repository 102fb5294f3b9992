#include "Overwrite.h"

#include <cctype>
#include <string>

std::optional<Answer> ParseAnswer(std::string_view text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string word(text);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    if (word.empty() || word == "y" || word == "yes")
        return Answer::Yes;
    if (word == "n" || word == "no")
        return Answer::No;
    // "a" could be Abort or All; it is Abort, the answer that changes nothing.
    if (word == "a" || word == "abort")
        return Answer::Abort;
    if (word == "i" || word == "ignore")
        return Answer::Ignore;
    if (word == "l" || word == "all")
        return Answer::All;
    return std::nullopt;
}

OverwritePolicy::Action OverwritePolicy::Decide(bool targetExists,
                                                const std::function<Answer()>& ask) {
    if (!targetExists || m_overwriteAll || m_mode == Mode::Overwrite)
        return Action::Convert;
    if (m_skipAll || m_mode == Mode::Skip)
        return Action::Skip;
    switch (ask()) {
    case Answer::Yes:
        return Action::Convert;
    case Answer::No:
        return Action::Skip;
    case Answer::Abort:
        return Action::Abort;
    case Answer::Ignore:
        m_skipAll = true;
        return Action::Skip;
    case Answer::All:
        m_overwriteAll = true;
        return Action::Convert;
    }
    return Action::Abort;
}
