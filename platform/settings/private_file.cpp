/*
 * Writes small private files by way of a temporary file and a rename, opens files for private
 * appending, and clears away temporary files that a killed save left behind. A write first makes
 * the folder, then restricts the temporary file before any content goes in, then commits. A
 * failure before the commit leaves the old file untouched.
 */
#include "private_file.h"

#include "app_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

namespace settings {

Q_LOGGING_CATEGORY(lcPrivateFile, "velmor.settings", QtInfoMsg)

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
constexpr qint64 kLeftoverAgeSeconds = 60;

} // namespace

bool writePrivateFile(const QString& path, const QByteArray& content, QString* error)
{
    auto failed = [&](const QString& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!makePrivateFolder(QFileInfo(path).absolutePath())) {
        return failed(QStringLiteral("cannot create the folder"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(file.errorString());
    }
    // The new file takes an existing one's permissions otherwise.
    file.setPermissions(kOwnerOnly);
    // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
    // false and keeps the old file.
    file.write(content);
    if (!file.commit()) {
        return failed(file.errorString());
    }
    return true;
}

bool openPrivateForAppend(QFile& file)
{
    // The permissions passed to open apply only when the file is created, so an existing one is
    // checked and narrowed below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly)) {
        return false;
    }
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther;
    if (file.permissions() & kOthers) {
        file.setPermissions(kOwnerOnly);
    }
    return true;
}

int removeLeftoverSaveFiles(const QString& path)
{
    const QFileInfo target(path);
    // The wildcard in the listing accepts any six characters; this narrows them to letters and
    // digits. For "a.json", "a.json.x7Kp2Q" matches, while "a.json.old-v1" and "a.json.damaged" do
    // not.
    const QRegularExpression pattern(QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverAgeSeconds);
    int removed = 0;
    const QFileInfoList candidates =
        QDir(target.absolutePath()).entryInfoList({target.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& candidate : candidates) {
        // The removal comes last in the condition, so a file that is too young is never touched
        // and one that could not be removed is not counted.
        if (pattern.match(candidate.fileName()).hasMatch() && candidate.lastModified().toUTC() < before &&
            QFile::remove(candidate.absoluteFilePath())) {
            qCInfo(lcPrivateFile).noquote() << "removed" << candidate.absoluteFilePath()
                                            << "which an interrupted save left behind";
            ++removed;
        }
    }
    return removed;
}

} // namespace settings
