#include "fire_and_forget.h"

#include "platform/services/hockey_client.h"

namespace appmodel {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        services::HockeyClient::Current().recordUnobserved(error);
    }
}

} // namespace

void fireAndForget(QCoro::Task<void> task)
{
    // The guard starts at once and keeps itself alive until it ends.
    [[maybe_unused]] auto running = guarded(std::move(task));
}

} // namespace appmodel
