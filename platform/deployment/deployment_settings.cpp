/*
 * Finds one deployment file, reads the settings from it and lays environment variables over them.
 * current runs locate once, locate walks candidateFiles in order, and load reads the first file
 * that exists. One table ties each INI key and variable to its member, so reading the file and
 * applying the environment loop over the same fields.
 */
#include "deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>

namespace deployment {

Q_LOGGING_CATEGORY(lcDeployment, "velmor.deployment", QtInfoMsg)

namespace {

const QString kFileName = QStringLiteral("velmor-deployment.ini");

// A new setting needs a row in the table below as well as a member; without the row neither the
// file nor the environment can fill it.
struct Field {
    const char* iniKey;
    const char* environmentVariable;
    QString DeploymentSettings::*member;
};

const Field kFields[] = {
    {"crash-reporting/app-id", "VELMOR_CRASH_APP_ID", &DeploymentSettings::crashAppId},
    {"crash-reporting/endpoint", "VELMOR_CRASH_ENDPOINT", &DeploymentSettings::crashEndpoint},
    {"attribution/account", "VELMOR_ATTRIBUTION_ACCOUNT", &DeploymentSettings::attributionAccount},
    {"attribution/secret", "VELMOR_ATTRIBUTION_SECRET", &DeploymentSettings::attributionSecret},
    {"attribution/endpoint", "VELMOR_ATTRIBUTION_ENDPOINT", &DeploymentSettings::attributionEndpoint},
    {"support/url", "VELMOR_SUPPORT_URL", &DeploymentSettings::supportUrl},
};

QString programDirectory()
{
    // applicationDirPath needs the application object, so before that exists the path comes from
    // /proc.
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    // Drops the last path part: /opt/app/bin/velmor becomes /opt/app/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

void applyEnvironment(DeploymentSettings& settings)
{
    for (const Field& field : kFields) {
        // Set but empty counts: it switches a value off, e.g. an endpoint.
        if (qEnvironmentVariableIsSet(field.environmentVariable)) {
            settings.*field.member = qEnvironmentVariable(field.environmentVariable).trimmed();
        }
    }
}

} // namespace

QStringList DeploymentSettings::candidateFiles(const QString& programDir)
{
    QStringList files;
    const QString named = qEnvironmentVariable("VELMOR_DEPLOYMENT_FILE");
    if (!named.isEmpty()) {
        // Only the first candidate, not the sole one: if it does not exist, the search goes on
        // with the others.
        files << named;
    }
    if (!programDir.isEmpty()) {
        files << QDir(programDir).filePath(kFileName);
        // For /opt/app/bin this gives /opt/app/share/velmor/velmor-deployment.ini.
        files << QDir::cleanPath(programDir + QStringLiteral("/../share/velmor/") + kFileName);
    }
    files << QStringLiteral(VELMOR_INSTALLED_DEPLOYMENT_FILE);
    // Keeps the first of equal paths, so the order of preference stays.
    files.removeDuplicates();
    return files;
}

DeploymentSettings DeploymentSettings::load(const QString& file)
{
    DeploymentSettings settings;
    QSettings ini(file, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        // Loading continues: values that could not be read come back empty, and the environment
        // can still fill them.
        qCWarning(lcDeployment) << "cannot read the deployment file" << file;
    }
    for (const Field& field : kFields) {
        settings.*field.member = ini.value(QLatin1String(field.iniKey)).toString().trimmed();
    }
    // Must follow the loop above, which would otherwise overwrite the variables' values.
    applyEnvironment(settings);
    return settings;
}

DeploymentSettings DeploymentSettings::locate(const QString& programDir)
{
    for (const QString& file : candidateFiles(programDir)) {
        // The first regular file ends the search. Files are not merged, so a key it lacks is not
        // looked up in later candidates.
        if (QFileInfo(file).isFile()) {
            qCDebug(lcDeployment) << "deployment file" << file;
            return load(file);
        }
    }
    qCWarning(lcDeployment) << "no deployment file found; only the environment configures the services";
    DeploymentSettings settings;
    applyEnvironment(settings);
    return settings;
}

const DeploymentSettings& DeploymentSettings::current()
{
    // Initialized on the first call, once even with several threads; later changes to the file or
    // the environment are not seen.
    static const DeploymentSettings settings = locate(programDirectory());
    return settings;
}

} // namespace deployment
