/*
 * Turns whether a target exists, together with the run's mode, into an action. The user is asked
 * only in Ask mode, and only until an All or Ignore answer has been given.
 */
#include "OverwritePolicy.h"

namespace batch {

OverwritePolicy::Action OverwritePolicy::Decide(bool targetExists,
                                                const std::function<OverwriteAnswer()>& ask) {
    // Overwrite mode or an earlier All wins even for a missing target, before existence is looked
    // at.
    if (m_overwriteAll || m_mode == ExistingTargets::Overwrite)
        return Action::Overwrite;
    if (!targetExists)
        return Action::Convert;
    if (m_skipAll || m_mode == ExistingTargets::Skip)
        return Action::Skip;
    switch (ask()) {
    case OverwriteAnswer::Yes:
        return Action::Overwrite;
    case OverwriteAnswer::No:
        return Action::Rename;
    case OverwriteAnswer::Abort:
        return Action::Abort;
    case OverwriteAnswer::Ignore:
        m_skipAll = true;
        return Action::Skip;
    case OverwriteAnswer::All:
        m_overwriteAll = true;
        return Action::Overwrite;
    }
    // Reached only for an answer value outside the listed cases.
    return Action::Abort;
}

} // namespace batch
