#pragma once

#include <QCoroTask>

namespace services {

// The store's feedback hub. Linux has none: it is never supported, and a
// launch opens nothing and yields false.
class StoreServicesFeedbackLauncher {
public:
    static bool IsSupported();
    static StoreServicesFeedbackLauncher& GetDefault();

    QCoro::Task<bool> LaunchAsync();
};

} // namespace services
