/*
 * Looks up texts, keeps a first-start marker in the local settings and drives the attribution
 * client. The event prefix ties the parts together: setup stores it and builds the install and
 * open names from it, and logEvent puts it before each name. The prefixes must therefore be set
 * before setup runs. Lookup, marker and logging swallow their exceptions, while the setup task
 * lets its own out.
 */
#include "globals.h"

#include "platform/appmodel/fire_and_forget.h"
#include "platform/deployment/deployment_settings.h"
#include "platform/resources/resource_loader.h"
#include "platform/services/advertising_manager.h"
#include "platform/services/store_engagement.h"
#include "platform/services/tapstream.h"
#include "platform/settings/application_data.h"

namespace Common {

QString Globals::localize(const QString& key)
{
    try {
        const auto loader = resources::ResourceLoader::GetForCurrentView(QStringLiteral("Resources"));
        if (!loader) {
            return {};
        }
        return loader->GetString(key);
    } catch (...) {
        return {};
    }
}

QString Globals::eventPrefix()
{
    return legacyPrefix.isEmpty() ? appPrefix : legacyPrefix;
}

void Globals::GetXml()
{
    try {
        auto& values = settings::ApplicationData::Current().LocalSettings().Values();
        // An existing value is left as it is, so the marker is written once.
        if (!values.ContainsKey(QStringLiteral("priorRun"))) {
            values[QStringLiteral("priorRun")] = QStringLiteral("1");
        }
    } catch (...) {
        // The marker is written at a later start.
    }
}

QCoro::Task<void> Globals::setupServicesAsync()
{
    // Stored first because the client configuration below reads it as the hardware value.
    advertisingID = services::AdvertisingManager::AdvertisingId();
    const QString prefix = eventPrefix();
    settings::ApplicationData::Current().LocalSettings().Values()[QStringLiteral("TS_PACKAGENAME")] = prefix;

    tapstream::Config config;
    config.installEventName = prefix + QStringLiteral("-install");
    config.openEventName = prefix + QStringLiteral("-open");
    config.collectAppSpecificHardwareId = false;
    config.hardware = advertisingID;
    const auto& deployment = deployment::DeploymentSettings::current();
    // Created before the first co_await, so once setupServices returns without an error the client
    // is there for logEvent.
    tapstream::Tapstream::Create(deployment.attributionAccount, deployment.attributionSecret, config);

    co_await services::StoreServicesEngagementManager::GetDefault().RegisterNotificationChannelAsync();
}

void Globals::setupServices()
{
    appmodel::fireAndForget(setupServicesAsync());
}

void Globals::logEvent(const QString& name)
{
    try {
        tapstream::Tapstream::Instance().FireEvent(tapstream::Event(eventPrefix() + QLatin1Char('-') + name, false));
    } catch (...) {
        // Analytics never reach the user.
    }
}

} // namespace Common
