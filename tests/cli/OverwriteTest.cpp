// The answers to the overwrite question and what they do to the rest of a run.

#include "Overwrite.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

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
        EXPECT_EQ(ParseAnswer(c.typed), c.answer);
    }
}

using Action = OverwritePolicy::Action;
using Mode = OverwritePolicy::Mode;

struct PolicyCase {
    std::string name;
    Mode mode;
    std::vector<bool> targetExists; // one per file, in order
    std::deque<Answer> answers;     // what the user types, in order
    std::vector<Action> actions;    // up to and including an Abort
};

// Test names in CTest show the case, not its bytes.
void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

class Policy : public testing::TestWithParam<PolicyCase> {};

TEST_P(Policy, AnswersHoldForTheRestOfTheRun) {
    PolicyCase c = GetParam();
    OverwritePolicy policy(c.mode);
    std::vector<Action> actions;
    for (const bool exists : c.targetExists) {
        const Action action = policy.Decide(exists, [&] {
            EXPECT_TRUE(exists) << "asked about a target that does not exist";
            if (c.answers.empty()) {
                ADD_FAILURE() << "asked once too often";
                return Answer::Abort;
            }
            const Answer a = c.answers.front();
            c.answers.pop_front();
            return a;
        });
        actions.push_back(action);
        if (action == Action::Abort)
            break;
    }
    EXPECT_EQ(actions, c.actions);
    EXPECT_TRUE(c.answers.empty()) << "answers left over";
}

INSTANTIATE_TEST_SUITE_P(
    Overwrite, Policy,
    testing::Values(
        PolicyCase{"SkipNeverAsks", Mode::Skip, {true, false}, {}, {Action::Skip, Action::Convert}},
        PolicyCase{"OverwriteNeverAsks",
                   Mode::Overwrite,
                   {true, false},
                   {},
                   {Action::Convert, Action::Convert}},
        PolicyCase{"AskOnlyForExisting",
                   Mode::Ask,
                   {false, true, false},
                   {Answer::Yes},
                   {Action::Convert, Action::Convert, Action::Convert}},
        PolicyCase{"AllAtFirstOfFive",
                   Mode::Ask,
                   {true, true, true, true, true},
                   {Answer::All},
                   std::vector<Action>(5, Action::Convert)},
        PolicyCase{"IgnoreSkipsExistingButConvertsNew",
                   Mode::Ask,
                   {true, true, true, false},
                   {Answer::Ignore},
                   {Action::Skip, Action::Skip, Action::Skip, Action::Convert}},
        PolicyCase{"NoSkipsOnlyThisOne",
                   Mode::Ask,
                   {true, true},
                   {Answer::No, Answer::Yes},
                   {Action::Skip, Action::Convert}},
        PolicyCase{"AbortAtSecondOfFour",
                   Mode::Ask,
                   {true, true, true, true},
                   {Answer::Yes, Answer::Abort},
                   {Action::Convert, Action::Abort}}),
    [](const auto& info) { return info.param.name; });

} // namespace
