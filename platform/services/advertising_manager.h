#pragma once

#include <QString>

namespace services {

// Linux has no advertising identifier: the answer is the one for a user who
// switched it off.
class AdvertisingManager {
public:
    static QString AdvertisingId() { return {}; }
};

} // namespace services
