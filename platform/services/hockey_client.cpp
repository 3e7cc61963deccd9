/*
 * Ties crash reporting together for the process: it holds the identifier, folder and header that
 * the reports share. The first Configure prunes old reports, installs the fatal handlers and
 * schedules one upload pass; a later call only renews the header and the prepared handler data.
 * The record methods log an error in any case but write a file only after Configure, because
 * folder and header are empty until then.
 */
#include "hockey_client.h"

#include "crash_report.h"
#include "crash_uploader.h"
#include "fatal_handlers.h"
#include "https_endpoint.h"
#include "platform/deployment/deployment_settings.h"
#include "platform/settings/app_folders.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

namespace services {

Q_LOGGING_CATEGORY(lcCrash, "velmor.services.crash", QtInfoMsg)

namespace {

// Enough to see a pattern; a loop that crashes at every start cannot fill the disk.
constexpr int kMaxKeptReports = 50;

} // namespace

HockeyClient& HockeyClient::Current()
{
    static HockeyClient client;
    return client;
}

bool HockeyClient::isValidIdentifier(const QString& identifier)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return pattern.match(identifier).hasMatch();
}

void HockeyClient::Configure(const QString& identifier)
{
    // Repeating the identifier already in use does not repeat the warning, so this test must run
    // before identifier_ is overwritten.
    if (!isValidIdentifier(identifier) && !(configured_ && identifier == identifier_)) {
        qCWarning(lcCrash) << "the crash-reporting identifier is not 32 hexadecimal digits;"
                              " reports are kept here but never sent";
    }
    identifier_ = identifier;
    header_ = crash::reportHeader(identifier_);
    if (configured_) {
        crash::installFatalHandlers(folder_, header_);
        return;
    }
    configured_ = true;
    settings::appFolder(settings::AppFolder::State);
    folder_ = crash::reportsFolder();
    // Pruning comes before the upload is scheduled, so a long backlog is cut down first.
    crash::pruneReports(folder_, kMaxKeptReports);
    crash::installFatalHandlers(folder_, header_);
    if (QCoreApplication::instance()) {
        // Once the event loop runs, so a start is never held up by the network.
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { uploadEarlierReports(); });
    }
}

void HockeyClient::uploadEarlierReports()
{
    const QStringList reports = crash::listReports(folder_);
    if (reports.isEmpty()) {
        return;
    }
    const auto endpoint =
        httpsEndpoint(deployment::DeploymentSettings::current().crashEndpoint, "crash-reporting");
    // The identifier is checked again here because Configure accepts an invalid one and goes on
    // recording locally.
    if (!endpoint || !isValidIdentifier(identifier_)) {
        qCDebug(lcCrash) << reports.size() << "crash reports kept; no endpoint to send them to";
        return;
    }
    auto* uploader = new crash::CrashUploader(*endpoint, identifier_, reports, QCoreApplication::instance());
    // Connected before start, which can emit finished at once when no report can be opened. Both
    // connections may ask for deletion; a repeated deleteLater does no harm.
    QObject::connect(uploader, &crash::CrashUploader::finished, uploader, &QObject::deleteLater);
    // An upload still running at quit is dropped while the event loop can
    // still tear its network objects down; its reports stay for next time.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, uploader, &QObject::deleteLater);
    uploader->start();
}

void HockeyClient::recordUnhandled(std::exception_ptr error, const QString& where)
{
    const QString message = crash::describe(error);
    // Logged before the configured_ test, so the error is seen even when no report can be written.
    qCCritical(lcCrash).noquote() << "unhandled error in" << where << "-" << message;
    if (configured_) {
        // Both values go into one arg call, so percent signs in the message are not taken for
        // placeholders.
        crash::writeReport(folder_, header_, QStringLiteral("unhandled-exception"),
                           QStringLiteral("%1 (in %2)").arg(message, where));
    }
}

void HockeyClient::recordUnobserved(std::exception_ptr error)
{
    const QString message = crash::describe(error);
    qCWarning(lcCrash).noquote() << "error in a task nobody awaited -" << message;
    if (configured_) {
        crash::writeReport(folder_, header_, QStringLiteral("unobserved-task-error"), message);
    }
}

} // namespace services
