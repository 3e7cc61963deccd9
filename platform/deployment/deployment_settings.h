#pragma once

#include <QString>
#include <QStringList>

namespace deployment {

// What a deployment decides: the crash-reporting application identifier, the
// attribution account and secret, the upload endpoints and the support web
// address. Empty means "not configured"; an empty endpoint sends nothing.
struct DeploymentSettings {
    QString crashAppId;
    QString crashEndpoint;
    QString attributionAccount;
    QString attributionSecret;
    QString attributionEndpoint;
    QString supportUrl;

    // The process's settings: read once from the first deployment file found,
    // each value overridable by its environment variable.
    static const DeploymentSettings& current();

    // The files looked at, in order: the one VELMOR_DEPLOYMENT_FILE names, the
    // one next to the program, the one in the program's share folder, the one
    // in the install prefix.
    static QStringList candidateFiles(const QString& programDir);
    // Reads one file (missing keys stay empty), then applies the environment.
    static DeploymentSettings load(const QString& file);
    // The first existing candidate loaded; only the environment when none exists.
    static DeploymentSettings locate(const QString& programDir);
};

} // namespace deployment
