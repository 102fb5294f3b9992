#pragma once

#include "BatchEngine.h"

#include <functional>

namespace batch {

// Decides per target whether to convert over an existing file, keeping the
// All and Ignore answers for the rest of the run.
class OverwritePolicy {
public:
    enum class Action {
        Convert,   // write the target; nothing of the user's is in the way
        Overwrite, // write the target, replacing the file there (consent given)
        Rename,    // the answer was No: ask for another path
        Skip,
        Abort,
    };

    explicit OverwritePolicy(ExistingTargets mode) : m_mode(mode) {}

    // `ask` is called only when the user has to answer for this target.
    Action Decide(bool targetExists, const std::function<OverwriteAnswer()>& ask);
    // Whether Decide would ask about a target that exists: only then does
    // the answer depend on looking at the target before it is written.
    bool MayAsk() const { return m_mode == ExistingTargets::Ask && !m_overwriteAll && !m_skipAll; }

private:
    ExistingTargets m_mode;
    bool m_overwriteAll = false;
    bool m_skipAll = false;
};

} // namespace batch
