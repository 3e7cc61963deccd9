#pragma once

#include "attribution_queue.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace services::attribution {

struct ClientOptions {
    QString accountName;
    QString developerSecret;
    QString packageName;
    // The hardware identifier sent with the events; empty sends none.
    QString hardwareId;
    QString installEventName;
    QString openEventName;
    bool fireAutomaticInstallEvent = true;
    bool fireAutomaticOpenEvent = true;
    // The app's data folder: the queue, the install marker, one-time events.
    QString dataFolder;
    // None: events stay queued and nothing is sent.
    std::optional<QUrl> endpoint;
};

// Queues events on disk and delivers them in batches over HTTPS. The install
// event is queued once per installation (a marker in the data folder), the
// open event at each start. The developer secret goes only into the request's
// authorisation header; it is never logged or written to disk.
class AttributionClient : public QObject {
    Q_OBJECT
public:
    explicit AttributionClient(ClientOptions options, QObject* parent = nullptr);

    void fire(const QString& name, bool oneTimeOnly);
    const AttributionQueue& queue() const { return queue_; }
    bool deliveryInFlight() const { return inFlight_; }

signals:
    void deliveryFinished(bool delivered);

private:
    void deliver();
    bool takeOneTime(const QString& name);
    QString markerPath(const QString& name) const;

    ClientOptions options_;
    AttributionQueue queue_;
    QPointer<QNetworkAccessManager> network_;
    bool inFlight_ = false;
};

} // namespace services::attribution
