/*
 * Resolves an image address to the path of an existing file. Absolute paths and file addresses are
 * only checked; a package address is reduced to a relative path under Assets, then looked up in
 * the installed folders and last among the embedded resources. An embedded image is copied to the
 * cache first, because a ":/" name means nothing outside Qt. An address that cannot be resolved
 * gives the empty string.
 */
#include "package_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace notifications {

Q_LOGGING_CATEGORY(lcAssets, "velmor.notifications", QtInfoMsg)

namespace {

const QString kPackageScheme = QStringLiteral("ms-appx");

// The path inside the package, "Assets/NAME", or empty when the address
// names nothing inside it.
QString packagePath(const QUrl& url)
{
    if (url.scheme().compare(kPackageScheme, Qt::CaseInsensitive) != 0 || !url.host().isEmpty()) {
        return {};
    }
    const QString path = url.path();
    if (!path.startsWith(QLatin1Char('/'))) {
        return {};
    }
    // Cleaned before the prefix test, so "Assets/../x.png" becomes "x.png" and is refused, while
    // "Assets/a/../b.png" passes as "Assets/b.png".
    const QString relative = QDir::cleanPath(path.mid(1));
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative) ||
        !relative.startsWith(QLatin1String("Assets/"))) {
        return {};
    }
    return relative;
}

QString cachedCopy(const QString& relative)
{
    QFile embedded(QStringLiteral(":/") + relative);
    if (!embedded.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray content = embedded.readAll();
    const QString target =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velmor/") + relative;
    // A copy with the same bytes is reused; one that differs from the embedded image is replaced.
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content) {
        return target;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile copy(target);
    // Without commit the QSaveFile drops its temporary file, so a failed write leaves an earlier
    // copy untouched.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.commit()) {
        qCWarning(lcAssets).noquote() << "cannot write" << target;
        return {};
    }
    return target;
}

} // namespace

QString localFileOf(const QString& address)
{
    // Tested before the URL parsing, since a bare path has no scheme and would be refused as a
    // package address.
    if (QDir::isAbsolutePath(address)) {
        return QFileInfo(address).isFile() ? address : QString();
    }
    const QUrl url(address);
    if (url.isLocalFile()) {
        return QFileInfo(url.toLocalFile()).isFile() ? url.toLocalFile() : QString();
    }
    const QString relative = packagePath(url);
    if (relative.isEmpty()) {
        return {};
    }
    const QString programDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {programDir + QLatin1Char('/') + relative,
                                     QDir::cleanPath(programDir + QStringLiteral("/../share/velmor/") + relative)}) {
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return cachedCopy(relative);
}

} // namespace notifications
