// The answers typed to the overwrite question.

#include "Overwrite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Answer = batch::OverwriteAnswer;

// ParseAnswer ignores case and surrounding blanks and tabs and takes an empty line as Yes. It
// accepts only a whole word or its single letter, so "yess", "al" and "y n" give no answer and the
// question is asked again.
TEST(ParseAnswer, WordsAndLettersInAnyCase) {
    const struct {
        std::string typed;
        std::optional<Answer> answer;
    } cases[] = {
        {"y", Answer::Yes},         {"Yes", Answer::Yes},     {"  YES \t", Answer::Yes},
        {"", Answer::Yes},          {"n", Answer::No},        {"no", Answer::No},
        {"a", Answer::Abort},       {"Abort", Answer::Abort}, {"i", Answer::Ignore},
        {"ignore", Answer::Ignore}, {"l", Answer::All},       {"ALL", Answer::All},
        {"x", std::nullopt},        {"yess", std::nullopt},   {"al", std::nullopt},
        {"y n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed \"" + c.typed + "\"");
        // Comparing optionals lets one table cover both parsed answers and refusals.
        EXPECT_EQ(ParseAnswer(c.typed), c.answer);
    }
}

} // namespace
