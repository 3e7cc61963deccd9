/*
 * Shows toasts through the desktop's notification service and turns a click on one back into an
 * app activation. show extracts the content, makes sure the service's signals are subscribed, and
 * sends Notify without waiting; the reply brings the id under which shown_ keeps the toast.
 * onActionInvoked looks that id up, and onClosed forgets it. Without a bus or a service the toast
 * is dropped with a log line.
 */
#include "desktop_notifications.h"

#include "desktop_entry.h"
#include "package_assets.h"

#include "platform/appmodel/activation_args.h"
#include "platform/appmodel/application.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

namespace notifications {

Q_LOGGING_CATEGORY(lcNotifications, "velmor.notifications", QtInfoMsg)

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Toasts that the service never reports closed are forgotten after this many.
constexpr std::size_t kKeptToasts = 64;

QDomElement firstBinding(const QDomDocument& document)
{
    // A missing element yields a null one and the chain goes on from there, so contentOf then
    // finds no children and throws.
    return document.documentElement().firstChildElement(QStringLiteral("visual")).firstChildElement(QStringLiteral("binding"));
}

} // namespace

ToastContent contentOf(const XmlDocument& payload)
{
    const QDomElement binding = firstBinding(payload.dom());
    QStringList texts;
    QString image;
    for (QDomElement child = binding.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("text")) {
            texts << child.text();
        } else if (child.tagName() == QLatin1String("image") && image.isEmpty()) {
            image = child.attribute(QStringLiteral("src"));
        }
    }
    if (texts.isEmpty()) {
        throw XmlError("the toast payload has no text to show");
    }
    ToastContent content;
    // Texts A, B and C give the summary A and a body with B and C on separate lines.
    content.summary = texts.takeFirst();
    content.body = texts.join(QLatin1Char('\n'));
    if (!image.isEmpty()) {
        content.icon = localFileOf(image);
    }
    return content;
}

DesktopNotifications& DesktopNotifications::instance()
{
    // The application object owns the instance. The QPointer turns null when it is destroyed, so a
    // later call makes a new one instead of using a dangling pointer.
    static QPointer<DesktopNotifications> current;
    if (!current) {
        current = new DesktopNotifications(QCoreApplication::instance());
    }
    return *current;
}

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {}

bool DesktopNotifications::subscribe()
{
    if (subscribed_) {
        return true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // Counts as subscribed only when both connections succeed; otherwise the next show tries
    // again.
    subscribed_ = bus.connect(kService, kPath, kService, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString))) &&
                  bus.connect(kService, kPath, kService, QStringLiteral("NotificationClosed"), this,
                              SLOT(onClosed(uint, uint)));
    return subscribed_;
}

void DesktopNotifications::show(const std::shared_ptr<ToastNotification>& toast)
{
    // Comes before the bus check, so a payload without text throws even where no bus exists.
    const ToastContent content = contentOf(*toast->Content());
    if (!subscribe()) {
        qCInfo(lcNotifications) << "no session bus: the notification is dropped";
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), applicationDesktopId()}};
    // In Notify's order: id 0 asks for a new notification rather than replacing one, the actions
    // alternate key and label, and -1 leaves the timeout to the service.
    call << QGuiApplication::applicationDisplayName() << uint(0) << content.icon << content.summary << content.body
         << QStringList{kDefaultAction, content.summary} << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The captured toast stays alive until the reply; with this as context, the callback does not
    // run once this object is gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, toast](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            qCInfo(lcNotifications).noquote() << "no notification service answers, the notification is dropped:"
                                              << reply.error().name();
            return;
        }
        // Makes room before inserting, so the map never holds more than 64 toasts.
        if (shown_.size() >= kKeptToasts) {
            shown_.erase(shown_.begin());
        }
        shown_[reply.value()] = toast;
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    const auto found = shown_.find(id);
    // The service may also report notifications of other programs, whose ids are not expected in
    // the map.
    if (found == shown_.end() || actionKey != kDefaultAction) {
        return;
    }
    // A copy, because onClosed may erase the entry while the pool thread still uses the toast.
    const std::shared_ptr<ToastNotification> toast = found->second;
    // The toast's own handlers run off the UI thread, as a toast's activation does.
    QThreadPool::globalInstance()->start([toast] { toast->raiseActivated(std::any{}); });
    if (appmodel::Application* app = appmodel::Application::Current()) {
        app->activate(std::make_shared<appmodel::ToastNotificationActivatedEventArgs>(QString()));
    }
}

void DesktopNotifications::onClosed(uint id, uint reason)
{
    (void)reason;
    shown_.erase(id);
}

} // namespace notifications
