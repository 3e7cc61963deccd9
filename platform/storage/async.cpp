#include "async.h"

#include <limits>

namespace storage {

namespace {

thread_local std::int64_t lastTurn = std::numeric_limits<std::int64_t>::min() / 2;
thread_local QAbstractEventDispatcher* watched = nullptr;

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool turnedWithin(std::chrono::microseconds span)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher == nullptr) {
        return true; // no loop to give a turn to
    }
    if (watched != dispatcher) {
        // Every iteration of the loop wakes its dispatcher first.
        watched = dispatcher;
        lastTurn = std::numeric_limits<std::int64_t>::min() / 2;
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { lastTurn = now(); });
    }
    return now() - lastTurn < span.count();
}

} // namespace storage
