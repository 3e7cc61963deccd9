/*
 * Counts the open deferrals of one suspension in a state shared by the operation and its
 * deferrals, and runs the callback once when the count reaches zero after raised is set. finish
 * can also be called directly, whatever the count.
 */
#include "suspending.h"

namespace appmodel {

void SuspendingDeferral::Complete()
{
    if (completed_ || !state_) {
        return;
    }
    completed_ = true;
    --state_->pending;
    state_->finishWhenDone();
}

SuspendingDeferral SuspendingOperation::GetDeferral()
{
    ++state_->pending;
    return SuspendingDeferral(state_);
}

QDateTime SuspendingOperation::Deadline() const
{
    return state_->deadline;
}

namespace detail {

void SuspensionState::finishWhenDone()
{
    // Without raised, a handler that takes and completes a deferral at once would move the count
    // from 1 to 0 and finish too early.
    if (raised && pending <= 0) {
        finish();
    }
}

void SuspensionState::finish()
{
    if (finished) {
        return;
    }
    finished = true;
    if (onFinished) {
        // Moved out first, so the member is already empty while the callback runs.
        auto done = std::move(onFinished);
        onFinished = nullptr;
        done();
    }
}

} // namespace detail

} // namespace appmodel
