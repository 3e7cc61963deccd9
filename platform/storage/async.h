#pragma once

// How the storage operations wait: an awaited operation lets the event loop of
// the awaiting thread turn (unless it just did), so the page paints and sees
// its buttons; work that can take long (opening, listing) runs on a worker
// thread meanwhile. Without an event dispatcher in the thread both run at once.

#include <QAbstractEventDispatcher>
#include <QCoroTask>
#include <QMetaObject>
#include <QThreadPool>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace storage {

// Resumes the awaiting coroutine from the event loop, after what is queued.
class NextTurn {
public:
    explicit NextTurn(bool skip) : skip_(skip) {}
    bool await_ready() const noexcept { return skip_ || QAbstractEventDispatcher::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QMetaObject::invokeMethod(
            QAbstractEventDispatcher::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    bool skip_;
};

// True when the calling thread's event loop turned within the last span.
bool turnedWithin(std::chrono::microseconds span);

// Always a turn: for a text that must be painted before a long synchronous step.
inline NextTurn nextTurn()
{
    return NextTurn(false);
}

// A turn unless the loop had one a moment ago: the page stays responsive and
// an operation run once per unpacked entry, right after the entry's own wait,
// costs no more than a clock read.
inline NextTurn turnIfDue()
{
    return NextTurn(turnedWithin(std::chrono::microseconds(2000)));
}

// Runs `work` on a worker thread and resumes the awaiting coroutine in its own
// thread with the result, or rethrows there what the work threw. The objects
// the work touches must not be used elsewhere until it is done.
//
// The awaiter is a plain handle on its state, which await_resume frees, so
// copying it (as a co_await of a named awaiter may) is harmless.
template <typename T>
class OffThread {
public:
    explicit OffThread(std::function<T()> work) : state_(new State{std::move(work), {}, {}}) {}

    bool await_ready() const
    {
        if (QAbstractEventDispatcher::instance() != nullptr) {
            return false;
        }
        state_->run();
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        State* state = state_;
        QObject* home = QAbstractEventDispatcher::instance();
        QThreadPool::globalInstance()->start([state, waiting, home] {
            state->run();
            QMetaObject::invokeMethod(home, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
        });
    }
    T await_resume() const
    {
        const std::unique_ptr<State> state(state_);
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        return std::move(*state->result);
    }

private:
    struct State {
        std::function<T()> work;
        std::optional<T> result;
        std::exception_ptr error;

        void run()
        {
            try {
                result.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
        }
    };

    State* state_;
};

// Give it a named lambda, never one written inside the co_await expression:
// GCC 12 destroys the captures of such a temporary closure twice.
template <typename Work>
auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    const OffThread<std::invoke_result_t<Work&>> running(std::move(work));
    co_return co_await running;
}

} // namespace storage
