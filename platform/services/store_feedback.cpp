/*
 * Keeps no state beyond one shared launcher, built on the first GetDefault call; an awaited launch
 * completes without waiting.
 */
#include "store_feedback.h"

namespace services {

bool StoreServicesFeedbackLauncher::IsSupported()
{
    return false;
}

StoreServicesFeedbackLauncher& StoreServicesFeedbackLauncher::GetDefault()
{
    static StoreServicesFeedbackLauncher launcher;
    return launcher;
}

QCoro::Task<bool> StoreServicesFeedbackLauncher::LaunchAsync()
{
    co_return false;
}

} // namespace services
