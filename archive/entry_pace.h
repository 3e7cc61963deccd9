#pragma once

#include "platform/storage/unique_fd.h"

#include <QCoroTask>

#include <coroutine>
#include <memory>

class QSocketNotifier;

namespace Compress {

// Paces unpacking: an entry starts at least a millisecond after the previous
// one started, and only after a turn of the event loop, so the page paints the
// progress and handles its buttons between entries.
//
// The millisecond runs while the previous entry is written instead of after
// it, so writing small entries costs no time on top of the wait. A QTimer
// cannot do that: the glib event loop rounds what is left of a timer up to a
// whole millisecond. A timer descriptor watched by the loop wakes it at the
// deadline to the microsecond.
class EntryPace {
public:
    EntryPace();
    ~EntryPace();
    EntryPace(const EntryPace&) = delete;
    EntryPace& operator=(const EntryPace&) = delete;

    // Waits until a millisecond has passed since the previous wait ended (a
    // whole millisecond after a restart), through at least one turn of the
    // event loop; the next millisecond starts as it returns.
    QCoro::Task<> next();

    // The next wait lasts a whole millisecond again: a new archive begins.
    void restart();

private:
    struct Expiry;

    bool arm();
    void expired();

    storage::UniqueFd timer_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool armed_ = false;
    bool due_ = false; // the deadline passed and the loop has seen it
    std::coroutine_handle<> waiting_;
};

} // namespace Compress
