#pragma once

#include "toast_notification.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <map>
#include <memory>

namespace notifications {

// What a toast payload shows: the binding's first text as the summary, the
// further texts as the body (one line each), its image as a local file.
struct ToastContent {
    QString summary;
    QString body;
    QString icon;
};
// Throws XmlError when the payload has no text.
ToastContent contentOf(const XmlDocument& payload);

// The client of the desktop's notification service. It lives on the UI
// thread; the service's ActionInvoked for one of our toasts raises that
// toast's Activated on a pool thread and reports a toast activation to the
// application object.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static DesktopNotifications& instance();

    void show(const std::shared_ptr<ToastNotification>& toast);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onClosed(uint id, uint reason);

private:
    explicit DesktopNotifications(QObject* parent);
    bool subscribe();

    bool subscribed_ = false;
    // Toasts on screen by the service's id, so an activation finds its toast.
    std::map<uint, std::shared_ptr<ToastNotification>> shown_;
};

} // namespace notifications
