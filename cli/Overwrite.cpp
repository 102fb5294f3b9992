/*
 * Turns a typed reply into an OverwriteAnswer. It trims blanks, lowers the case, then matches a
 * whole word or its single letter, and returns nullopt for anything that matches nothing.
 */
#include "Overwrite.h"

#include <cctype>
#include <string>

using batch::OverwriteAnswer;

std::optional<batch::OverwriteAnswer> ParseAnswer(std::string_view text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::string word(text);
    for (char& c : word)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    // The empty check comes after trimming, so a line of only blanks also counts as Yes.
    if (word.empty() || word == "y" || word == "yes")
        return OverwriteAnswer::Yes;
    if (word == "n" || word == "no")
        return OverwriteAnswer::No;
    // "a" could be Abort or All; it is Abort, the answer that changes nothing.
    if (word == "a" || word == "abort")
        return OverwriteAnswer::Abort;
    if (word == "i" || word == "ignore")
        return OverwriteAnswer::Ignore;
    // All takes the letter "l" because "a" is already Abort.
    if (word == "l" || word == "all")
        return OverwriteAnswer::All;
    return std::nullopt;
}
