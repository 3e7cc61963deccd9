/*
 * Queues named events on disk and posts them as JSON batches, one request at a time. fire()
 * appends an event and calls deliver(), which sends the oldest ones; on success the reply handler
 * removes them and calls deliver() again until the queue is empty. A failed batch stays queued
 * without a timed retry, and the next fire() tries again.
 */
#include "attribution_client.h"

#include "platform/settings/private_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace services::attribution {

Q_LOGGING_CATEGORY(lcAttribution, "velmor.services.attribution", QtInfoMsg)

namespace {

constexpr int kBatchSize = 100;
constexpr int kTransferTimeoutMs = 30000;

} // namespace

// queue_ is built from options_.dataFolder, so options_ must stay declared before it in the class.
// The install event is fired first and so precedes the open event in the queue.
AttributionClient::AttributionClient(ClientOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      queue_(QDir(options_.dataFolder).filePath(QStringLiteral("attribution/queue.json")))
{
    if (options_.fireAutomaticInstallEvent && !options_.installEventName.isEmpty()) {
        fire(options_.installEventName, true);
    }
    if (options_.fireAutomaticOpenEvent && !options_.openEventName.isEmpty()) {
        fire(options_.openEventName, false);
    }
}

QString AttributionClient::markerPath(const QString& name) const
{
    // Event names are the app's own, but a hash keeps any of them a safe file name.
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(options_.dataFolder).filePath(QStringLiteral("attribution/fired-") + QString::fromLatin1(digest));
}

// Once the marker is on disk, a stop before fire() queues the event loses that event rather than
// repeating it.
bool AttributionClient::takeOneTime(const QString& name)
{
    const QString marker = markerPath(name);
    if (QFile::exists(marker)) {
        return false;
    }
    settings::writePrivateFile(marker, name.toUtf8() + '\n');
    return true;
}

void AttributionClient::fire(const QString& name, bool oneTimeOnly)
{
    // takeOneTime() writes a marker as a side effect, so it runs only for a non-empty name that is
    // meant to fire once.
    if (name.isEmpty() || (oneTimeOnly && !takeOneTime(name))) {
        return;
    }
    queue_.append(name);
    deliver();
}

// Sends at most one batch per call; with 250 events queued, successful replies lead to posts of
// 100, 100 and 50.
void AttributionClient::deliver()
{
    // Events stay in the queue until their reply arrives, so a second request during that time
    // would send them twice.
    if (!options_.endpoint || inFlight_ || queue_.events().isEmpty()) {
        return;
    }
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        if (QCoreApplication::instance()) {
            // Undelivered events stay queued; the network objects must go
            // while the event loop can still tear them down.
            connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, network_.data(),
                    &QObject::deleteLater);
        }
    }
    QJsonArray events;
    // Remembered by id and not by position, because append() can drop the oldest events while the
    // request runs.
    QSet<QString> ids;
    for (const QueuedEvent& event : queue_.events().mid(0, kBatchSize)) {
        events.append(QJsonObject{{QStringLiteral("id"), event.id},
                                  {QStringLiteral("name"), event.name},
                                  {QStringLiteral("time"), event.time.toString(Qt::ISODateWithMs)}});
        ids.insert(event.id);
    }
    QJsonObject body{{QStringLiteral("account"), options_.accountName},
                     {QStringLiteral("package"), options_.packageName},
                     {QStringLiteral("events"), events}};
    if (!options_.hardwareId.isEmpty()) {
        body.insert(QStringLiteral("hardware"), options_.hardwareId);
    }

    QNetworkRequest request(*options_.endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + options_.developerSecret.toUtf8());
    // A followed redirect carries the authorization header along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    inFlight_ = true;
    QNetworkReply* reply = network_->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // With this as context object, the handler is disconnected if the client is destroyed first.
    connect(reply, &QNetworkReply::finished, this, [this, reply, ids] {
        reply->deleteLater();
        // Must be cleared before the signal and the deliver() call below, which would otherwise
        // return at the in-flight check.
        inFlight_ = false;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Without an HTTP response the status attribute is unset and reads as 0, which counts as
        // not delivered.
        const bool delivered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
        if (delivered) {
            queue_.remove(ids);
        } else {
            // The reply's text names the host at most, never the request's headers.
            qCWarning(lcAttribution) << "attribution events could not be delivered; they stay queued:"
                                     << reply->errorString();
        }
        // A slot may call fire() and start the next request here; the deliver() below then finds
        // it in flight and returns.
        emit deliveryFinished(delivered);
        if (delivered) {
            deliver();
        }
    });
}

} // namespace services::attribution
