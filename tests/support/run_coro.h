#pragma once

#include <QCoroTask>

namespace testsupport {

// Runs a coroutine to its end on the test's event loop and gives its result.
template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline void run(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace testsupport
