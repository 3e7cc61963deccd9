/*
 * Maps a tile id to one file and reads, writes or deletes it. Each operation goes through path, so
 * an invalid id throws TileError before the disk is touched.
 */
#include "tile_entry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace notifications::tile_entry {

QString path(const QString& tileId)
{
    // No slash is allowed, so an id cannot lead out of the folder; "Mail.1" gives a file name
    // ending in ".TileMail.1.desktop".
    static const QRegularExpression valid(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._]{1,64}")));
    if (!valid.match(tileId).hasMatch()) {
        throw TileError("a tile id is 1 to 64 letters, digits, dots and underscores");
    }
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    return folder + QLatin1Char('/') + applicationDesktopId() + QStringLiteral(".Tile") + tileId +
           QStringLiteral(".desktop");
}

std::optional<DesktopEntry> read(const QString& tileId)
{
    QFile file(path(tileId));
    // A file that cannot be opened counts as not pinned, whatever the reason.
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return DesktopEntry::parse(QString::fromUtf8(file.readAll()));
}

void write(const QString& tileId, const DesktopEntry& entry)
{
    const QString target = path(tileId);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    const QByteArray content = entry.toText().toUtf8();
    // The target is replaced only by commit, so a failed open or a short write leaves the old
    // entry whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        throw TileError(QStringLiteral("cannot write the tile's entry %1: %2").arg(target, file.errorString()).toStdString());
    }
}

bool remove(const QString& tileId)
{
    return QFile::remove(path(tileId));
}

} // namespace notifications::tile_entry
