#pragma once

#include <QCoreApplication>
#include <QTimer>

#include <coroutine>
#include <vector>

namespace appmodel {

// A one-shot event that any number of coroutines await, before or after it
// happened. Waiters resume on the event loop after the call of set(), not
// inside it, so the one that sets it finishes its own step first.
class Completion {
public:
    Completion() = default;
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    bool isSet() const { return set_; }

    void set()
    {
        set_ = true;
        for (std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
        }
    }

    struct Awaiter {
        Completion& completion;
        bool await_ready() const noexcept { return completion.set_; }
        void await_suspend(std::coroutine_handle<> waiter) { completion.waiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() { return Awaiter{*this}; }

private:
    bool set_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace appmodel
