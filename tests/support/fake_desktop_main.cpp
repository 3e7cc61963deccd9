// The fake desktop services as a program of their own, for tests that run the
// real app: serves org.freedesktop.Notifications and org.freedesktop.FileManager1
// on the session bus and appends one JSON line per call to LOGFILE.
// Usage: fake_desktop_services LOGFILE [--click-after MS]
// With --click-after, each notification's default action is invoked MS
// milliseconds after it arrives, as a user clicking it would.

#include "fake_desktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void append(const QString& path, const QJsonObject& line)
{
    QFile log(path);
    if (log.open(QIODevice::Append)) {
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: fake_desktop_services LOGFILE [--click-after MS]\n");
        return 2;
    }
    const QString logFile = arguments[1];
    const int clickIndex = arguments.indexOf(QStringLiteral("--click-after"));
    const int clickAfterMs = clickIndex > 0 && clickIndex + 1 < arguments.size() ? arguments[clickIndex + 1].toInt() : -1;
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });

    testsupport::FakeDesktop desktop;
    if (!desktop.serveNotifications() || !desktop.serveFileManager()) {
        std::fprintf(stderr, "fake_desktop_services: cannot take the service names on the session bus\n");
        return 1;
    }
    QObject::connect(&desktop.notifications, &testsupport::FakeNotifications::notified, &app, [&] {
        const testsupport::NotifyCall& call = desktop.notifications.calls.back();
        append(logFile, {{"call", "Notify"},
                         {"id", static_cast<qint64>(call.id)},
                         {"app_name", call.appName},
                         {"summary", call.summary},
                         {"body", call.body},
                         {"icon", call.appIcon},
                         {"actions", QJsonArray::fromStringList(call.actions)},
                         {"desktop-entry", call.hints.value(QStringLiteral("desktop-entry")).toString()}});
        if (clickAfterMs >= 0) {
            const uint id = call.id;
            QTimer::singleShot(clickAfterMs, &app, [&desktop, id, &logFile] {
                append(logFile, {{"call", "ActionInvoked"}, {"id", static_cast<qint64>(id)}});
                desktop.notifications.invokeDefault(id);
            });
        }
    });
    QObject::connect(&desktop.fileManager, &testsupport::FakeFileManager::itemsShown, &app, [&] {
        append(logFile, {{"call", "ShowItems"}, {"uris", QJsonArray::fromStringList(desktop.fileManager.shownItems.back())}});
    });
    std::fprintf(stdout, "ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
