/*
 * Builds one event client for the process from the caller's configuration, a local setting and the
 * deployment's endpoint, and passes fired events on to it. Create must run before Instance, and
 * both go through the same static pointer. That pointer is emptied again by a routine Qt runs
 * while the application object is being destroyed, after which Instance throws as it did before
 * Create.
 */
#include "tapstream.h"

#include "attribution_client.h"
#include "https_endpoint.h"
#include "platform/deployment/deployment_settings.h"
#include "platform/settings/app_folders.h"
#include "platform/settings/application_data.h"
#include "platform/settings/private_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QUuid>

namespace tapstream {

Q_LOGGING_CATEGORY(lcTapstream, "velmor.services.attribution", QtInfoMsg)

namespace {

// A function-local static is constructed on first use, so the pointer does not depend on the order
// in which static objects are initialised.
std::unique_ptr<Tapstream>& instance()
{
    static std::unique_ptr<Tapstream> shared;
    return shared;
}

// An identifier of this installation only, made once and kept in the data folder.
QString appSpecificHardwareId(const QString& dataFolder)
{
    const QString path = QDir(dataFolder).filePath(QStringLiteral("attribution/installation-id"));
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromLatin1(existing.readAll()).trimmed();
        // A missing, truncated or edited file fails this test, and a fresh identifier then
        // replaces it. The null UUID is refused too, since it parses to the same value as a
        // failure.
        if (!QUuid::fromString(id).isNull()) {
            return id;
        }
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    settings::writePrivateFile(path, id.toLatin1());
    return id;
}

QString packageName()
{
    // An absent key and a failure in reading the settings both end as an empty name, so neither
    // stops Create.
    try {
        return settings::ApplicationData::Current().LocalSettings().Values().Lookup(QStringLiteral("TS_PACKAGENAME"))
            .value_or(QString());
    } catch (...) {
        return {};
    }
}

} // namespace

Tapstream::Tapstream(std::unique_ptr<services::attribution::AttributionClient> client) : client_(std::move(client)) {}

// Defined here because the header only forward-declares AttributionClient, and deleting through
// the unique_ptr needs the complete type.
Tapstream::~Tapstream() = default;

void Tapstream::Create(const QString& accountName, const QString& developerSecret, const Config& config)
{
    if (instance()) {
        qCWarning(lcTapstream) << "the attribution client exists already; the second Create is ignored";
        return;
    }
    const auto& deployment = deployment::DeploymentSettings::current();
    services::attribution::ClientOptions options;
    options.accountName = accountName;
    options.developerSecret = developerSecret;
    options.packageName = packageName();
    options.installEventName = config.installEventName;
    options.openEventName = config.openEventName;
    options.fireAutomaticInstallEvent = config.fireAutomaticInstallEvent;
    options.fireAutomaticOpenEvent = config.fireAutomaticOpenEvent;
    options.dataFolder = settings::appFolder(settings::AppFolder::Data);
    // The data folder has to be set before this, as the identifier file lives in it. With the flag
    // on, config.hardware is ignored; with it off, no identifier file is read or made.
    options.hardwareId = config.collectAppSpecificHardwareId ? appSpecificHardwareId(options.dataFolder)
                                                             : config.hardware;
    options.endpoint = services::httpsEndpoint(deployment.attributionEndpoint, "attribution");
    qCDebug(lcTapstream) << "attribution client for the package" << options.packageName
                         << (options.endpoint ? "delivering over https" : "keeping events queued");
    // The constructor is private, so std::make_unique could not call it. The options are moved
    // from here, so anything that reads them belongs above.
    instance().reset(new Tapstream(std::make_unique<services::attribution::AttributionClient>(std::move(options))));
    // Its network objects must go while the application object still exists.
    qAddPostRoutine([] { instance().reset(); });
}

Tapstream& Tapstream::Instance()
{
    if (!instance()) {
        throw NotCreatedError();
    }
    return *instance();
}

void Tapstream::FireEvent(const Event& event)
{
    client_->fire(event.Name(), event.OneTimeOnly());
}

} // namespace tapstream
