/*
 * Hands folders, files and addresses to xdg-open as fully encoded URLs, after checks that depend
 * on the kind of target. Launches go through startOpener, except for a folder with items to
 * select: that one is sent to the file manager over D-Bus and comes back to the plain folder
 * overload if the call fails. The launch functions are coroutines, but only the D-Bus call waits
 * for an answer. The replaceable process starter is shared by the whole process.
 */
#include "launcher.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QProcess>

namespace launcher {

Q_LOGGING_CATEGORY(lcLauncher, "velmor.launcher", QtInfoMsg)

namespace {

const QString kOpener = QStringLiteral("xdg-open");
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that D-Bus starts on demand may take a while to answer.
constexpr int kFileManagerTimeoutMs = 10000;

Launcher::ProcessStarter& customStarter()
{
    static Launcher::ProcessStarter starter;
    return starter;
}

bool startOpener(const QUrl& url)
{
    const QStringList arguments{url.toString(QUrl::FullyEncoded)};
    const Launcher::ProcessStarter& custom = customStarter();
    // True means xdg-open was started, not that it found an application: its exit code is not seen
    // here.
    const bool started = custom ? custom(kOpener, arguments) : QProcess::startDetached(kOpener, arguments);
    if (!started) {
        qCWarning(lcLauncher).noquote() << "cannot start" << kOpener << "for" << arguments.first();
    }
    return started;
}

QString fileUri(const storage::IStorageItem& item)
{
    return QUrl::fromLocalFile(item.Path()).toString(QUrl::FullyEncoded);
}

} // namespace

void Launcher::setProcessStarter(ProcessStarter starter)
{
    customStarter() = std::move(starter);
}

QCoro::Task<bool> Launcher::LaunchFolderAsync(std::shared_ptr<storage::StorageFolder> folder)
{
    if (!folder) {
        co_return false;
    }
    co_return startOpener(QUrl::fromLocalFile(folder->Path()));
}

QCoro::Task<bool> Launcher::LaunchFolderAsync(std::shared_ptr<storage::StorageFolder> folder,
                                              FolderLauncherOptions options)
{
    if (!folder) {
        co_return false;
    }
    QStringList uris;
    // Null items are skipped; if none remain, the folder is opened without a selection.
    for (const auto& item : options.ItemsToSelect) {
        if (item) {
            uris << fileUri(*item);
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!uris.isEmpty() && bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                           kFileManagerService, QStringLiteral("ShowItems"));
        // ShowItems takes the URIs and a startup notification id, which is left empty.
        call << uris << QString();
        // Suspends here, so the event loop keeps running for up to the ten-second timeout. The
        // by-value parameters live in the coroutine frame and are still valid afterwards.
        const QDBusMessage reply = co_await bus.asyncCall(call, kFileManagerTimeoutMs);
        // A timeout or a missing service arrives as an error message, not as an exception, and
        // leads to the fallback.
        if (reply.type() == QDBusMessage::ReplyMessage) {
            co_return true;
        }
        qCInfo(lcLauncher).noquote() << "no file manager selects items:" << reply.errorName()
                                     << "- opening the folder instead";
    }
    co_return co_await LaunchFolderAsync(std::move(folder));
}

QCoro::Task<bool> Launcher::LaunchFileAsync(std::shared_ptr<storage::StorageFile> file)
{
    if (!file) {
        co_return false;
    }
    if (isRunnable(file->Path())) {
        qCWarning(lcLauncher).noquote() << "not opening" << file->Name() << "- it would run as a program";
        co_return false;
    }
    co_return startOpener(QUrl::fromLocalFile(file->Path()));
}

QCoro::Task<bool> Launcher::LaunchUriAsync(QUrl uri)
{
    // An address without a scheme, such as "docs/page.html", counts as relative and is refused
    // before xdg-open can take it for a local path.
    if (!uri.isValid() || uri.isRelative()) {
        co_return false;
    }
    co_return startOpener(uri);
}

bool Launcher::isRunnable(const QString& path)
{
    static const char* const kRunnable[] = {
        "application/x-executable",  "application/x-sharedlib",        "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop",          "application/x-ms-dos-executable",
        "application/x-msi",         "application/x-ms-shortcut",      "application/x-java-archive",
        "application/x-perl",        "text/x-python",                  "text/x-python3",
        "application/x-csh",         "application/vnd.appimage",       "application/x-executable-script",
    };
    // Matches by file name and, where the name does not settle it, by content, so an executable
    // without an extension can be recognised.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* name : kRunnable) {
        // inherits also accepts descendants, so a type derived from a listed one needs no entry of
        // its own.
        if (type.inherits(QLatin1String(name))) {
            return true;
        }
    }
    return false;
}

} // namespace launcher
