#pragma once

#include <QCoroTask>

namespace appmodel {

// Runs a task that nobody awaits. An exception that escapes it goes to the
// crash-reporting client as an unobserved task error instead of vanishing
// (a dropped QCoro task would swallow it).
void fireAndForget(QCoro::Task<void> task);

template <typename T>
void fireAndForget(QCoro::Task<T> task)
{
    fireAndForget([](QCoro::Task<T> inner) -> QCoro::Task<void> { co_await std::move(inner); }(std::move(task)));
}

} // namespace appmodel
