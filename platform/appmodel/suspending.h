#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

namespace appmodel {

namespace detail {
struct SuspensionState;
}

// Held by a handler that needs time; the suspension waits for Complete (or the
// deadline).
class SuspendingDeferral {
public:
    explicit SuspendingDeferral(std::shared_ptr<detail::SuspensionState> state) : state_(std::move(state)) {}
    void Complete();

private:
    std::shared_ptr<detail::SuspensionState> state_;
    bool completed_ = false;
};

class SuspendingOperation {
public:
    explicit SuspendingOperation(std::shared_ptr<detail::SuspensionState> state) : state_(std::move(state)) {}
    SuspendingDeferral GetDeferral();
    QDateTime Deadline() const;

private:
    std::shared_ptr<detail::SuspensionState> state_;
};

class SuspendingEventArgs {
public:
    explicit SuspendingEventArgs(std::shared_ptr<detail::SuspensionState> state) : operation_(std::move(state)) {}
    appmodel::SuspendingOperation& SuspendingOperation() { return operation_; }

private:
    appmodel::SuspendingOperation operation_;
};

namespace detail {

// One suspension: how many deferrals are open, and what runs once all are
// complete (or the deadline has passed), exactly once.
struct SuspensionState {
    QDateTime deadline;
    int pending = 0;
    bool raised = false;
    bool finished = false;
    std::function<void()> onFinished;

    void finishWhenDone();
    void finish();
};

} // namespace detail

} // namespace appmodel
