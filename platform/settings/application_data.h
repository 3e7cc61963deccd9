#pragma once

#include "property_set.h"

#include <memory>

namespace settings {

class ApplicationDataContainer {
public:
    explicit ApplicationDataContainer(QString filePath) : values_(std::move(filePath)) {}
    PropertySet& Values() { return values_; }

private:
    PropertySet values_;
};

// The app's data stores. Local settings live in the app's config folder and
// are read when first used.
class ApplicationData {
public:
    static ApplicationData& Current();
    ApplicationDataContainer& LocalSettings();

private:
    std::unique_ptr<ApplicationDataContainer> localSettings_;
};

} // namespace settings
