#include "archive/entry_pace.h"

#include "platform/storage/async.h"

#include <QCoroTimer>
#include <QSocketNotifier>

#include <sys/timerfd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <utility>

namespace Compress {

namespace {

constexpr long kWaitNs = 1'000'000;
constexpr long kSecondNs = 1'000'000'000;

} // namespace

// Resumed by the descriptor's notifier once the deadline has passed.
struct EntryPace::Expiry {
    EntryPace& pace;
    bool await_ready() const noexcept { return pace.due_; }
    void await_suspend(std::coroutine_handle<> waiting) const noexcept { pace.waiting_ = waiting; }
    void await_resume() const noexcept {}
};

EntryPace::EntryPace() = default;
EntryPace::~EntryPace() = default;

QCoro::Task<> EntryPace::next()
{
    if (armed_ && due_) {
        // The deadline passed during a turn the entry's own work gave the loop:
        // the page has not seen the entry's end yet.
        co_await storage::nextTurn();
    } else if (armed_ || arm()) {
        co_await Expiry{*this};
    } else {
        // No descriptor to spare: a plain timer, armed only now.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    arm();
}

void EntryPace::restart()
{
    if (armed_) {
        const itimerspec off{};
        ::timerfd_settime(timer_.get(), 0, &off, nullptr);
    }
    armed_ = false;
    due_ = false;
}

bool EntryPace::arm()
{
    armed_ = false;
    due_ = false;
    if (!timer_.valid()) {
        timer_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
        if (!timer_.valid()) {
            return false;
        }
        notifier_ = std::make_unique<QSocketNotifier>(timer_.get(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { expired(); });
    }
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += kWaitNs;
    if (deadline.tv_nsec >= kSecondNs) {
        deadline.tv_nsec -= kSecondNs;
        ++deadline.tv_sec;
    }
    // Setting the time also clears an expiry nobody has read yet.
    const itimerspec once{{0, 0}, deadline};
    armed_ = ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &once, nullptr) == 0;
    return armed_;
}

void EntryPace::expired()
{
    std::uint64_t count = 0;
    if (::read(timer_.get(), &count, sizeof count) != static_cast<ssize_t>(sizeof count)) {
        return; // re-armed since the loop saw it ready
    }
    due_ = true;
    if (waiting_) {
        std::exchange(waiting_, {}).resume();
    }
}

} // namespace Compress
