/*
 * Plays the notification service and the file manager on the session bus, so that tests can see
 * what an app asks of them. Incoming D-Bus calls land in the slots of the two fake objects, which
 * record them in vectors and, for Notify and ShowItems, emit a Qt signal that a test can wait for.
 * FakeDesktop owns the bus connection and publishes each object under its service name; the
 * destructor takes names and objects back before closing the connection.
 */
#include "fake_desktop.h"

#include <QDBusConnectionInterface>

#include <atomic>

namespace testsupport {

uint FakeNotifications::Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                               const QString& summary, const QString& body, const QStringList& actions,
                               const QVariantMap& hints, int expire_timeout)
{
    // Ids start at 1, since 0 in replaces_id means that nothing is replaced. A replacing call also
    // gets a new id here, with replaces_id merely recorded.
    NotifyCall call{++lastId_, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout};
    // Stored before the signal is emitted, because listeners read calls.back().
    calls.push_back(call);
    emit notified();
    return call.id;
}

QStringList FakeNotifications::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

void FakeNotifications::CloseNotification(uint id)
{
    // Reason 3 is the notification specification's code for a notification closed through this
    // call.
    emit NotificationClosed(id, 3);
}

QString FakeNotifications::GetServerInformation(QString& vendor, QString& version, QString& spec_version)
{
    // Qt D-Bus sends non-const reference parameters as further reply values after the returned
    // name.
    vendor = QStringLiteral("velmor tests");
    version = QStringLiteral("1");
    spec_version = QStringLiteral("1.2");
    return QStringLiteral("fake notifications");
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&)
{
    shownItems.push_back(uris);
    emit itemsShown();
}

void FakeFileManager::ShowFolders(const QStringList& uris, const QString&)
{
    shownFolders.push_back(uris);
}

void FakeFileManager::ShowItemProperties(const QStringList&, const QString&) {}

namespace {

QString nextConnectionName()
{
    // Qt hands back the existing connection when a name is reused, so each instance needs its own
    // to keep its registrations apart.
    static std::atomic<int> count{0};
    return QStringLiteral("fake-desktop-%1").arg(++count);
}

} // namespace

FakeDesktop::FakeDesktop()
    : connectionName_(nextConnectionName()),
      connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_))
{
}

FakeDesktop::~FakeDesktop()
{
    for (const QString& name : names_) {
        connection_.unregisterService(name);
    }
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeDesktop::serve(const QString& name, const QString& path, QObject* object,
                        QDBusConnection::RegisterOptions options)
{
    // The object is registered before the name, so a client that sees the name appear already
    // finds the object behind it.
    if (!connection_.isConnected() || !connection_.registerObject(path, object, options) ||
        !connection_.registerService(name)) {
        return false;
    }
    names_ << name;
    return true;
}

bool FakeDesktop::serveNotifications()
{
    return serve(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                 &notifications, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
}

bool FakeDesktop::serveFileManager()
{
    return serve(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                 &fileManager, QDBusConnection::ExportAllSlots);
}

void FakeDesktop::withdrawFileManager()
{
    const QString name = QStringLiteral("org.freedesktop.FileManager1");
    // Taking the name off the list keeps the destructor from releasing it a second time.
    if (names_.removeAll(name) > 0) {
        connection_.unregisterService(name);
    }
    connection_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

} // namespace testsupport
