/*
 * Hands out one process-wide data object whose local settings are built, and settings.json loaded,
 * on the first LocalSettings() call and reused afterwards.
 */
#include "application_data.h"

#include "app_folders.h"

#include <QDir>

namespace settings {

ApplicationData& ApplicationData::Current()
{
    static ApplicationData data;
    return data;
}

ApplicationDataContainer& ApplicationData::LocalSettings()
{
    if (!localSettings_) {
        localSettings_ = std::make_unique<ApplicationDataContainer>(
            QDir(appFolderPath(AppFolder::Config)).filePath(QStringLiteral("settings.json")));
    }
    return *localSettings_;
}

} // namespace settings
