#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace testsupport {

// What the app sent to the notification service.
struct NotifyCall {
    uint id = 0;
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// The desktop's notification service as far as the app uses it: records
// every Notify and can raise a notification's action.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    std::vector<NotifyCall> calls;
    // The user clicks the notification.
    void invokeDefault(uint id) { emit ActionInvoked(id, QStringLiteral("default")); }

public slots:
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version);

signals:
    void ActionInvoked(uint id, const QString& action_key);
    void NotificationClosed(uint id, uint reason);
    // Qt-side only: a Notify arrived.
    void notified();

private:
    uint lastId_ = 0;
};

// The file manager's D-Bus interface: records which items it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shownItems;
    std::vector<QStringList> shownFolders;

public slots:
    void ShowItems(const QStringList& uris, const QString& startup_id);
    void ShowFolders(const QStringList& uris, const QString& startup_id);
    void ShowItemProperties(const QStringList& uris, const QString& startup_id);

signals:
    // Qt-side only: ShowItems arrived.
    void itemsShown();
};

// Fakes registered under the real names on a connection of their own to the
// session bus; the names are released when this goes away.
class FakeDesktop {
public:
    FakeDesktop();
    ~FakeDesktop();
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

    // Each false when the bus or the name is not to be had.
    bool serveNotifications();
    bool serveFileManager();
    // The file manager goes away from the bus.
    void withdrawFileManager();

    FakeNotifications notifications;
    FakeFileManager fileManager;

private:
    bool serve(const QString& name, const QString& path, QObject* object, QDBusConnection::RegisterOptions options);

    QString connectionName_;
    QDBusConnection connection_;
    QStringList names_;
};

} // namespace testsupport
