/*
 * Pins and unpins tiles by writing and deleting desktop entries, after asking the user in a popup.
 * A tile object holds its properties in memory; the file changes only when a request is accepted.
 * Pinning stores properties under X- keys beside the standard ones, and the constructor that takes
 * just an id reads them back from there. Both requests use the tile again after their suspension,
 * so it must outlive the returned task.
 */
#include "secondary_tile.h"

#include "package_assets.h"
#include "tile_entry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPixmap>

namespace notifications {

namespace {

const QString kTileIdKey = QStringLiteral("X-Velmor-TileId");
const QString kArgumentsKey = QStringLiteral("X-Velmor-Arguments");
const QString kShortNameKey = QStringLiteral("X-Velmor-ShortName");
const QString kSquareLogoKey = QStringLiteral("X-Velmor-Square150x150Logo");
const QString kSmallLogoKey = QStringLiteral("X-Velmor-SmallLogo");
const QString kWideLogoKey = QStringLiteral("X-Velmor-WideLogo");
const QString kForegroundKey = QStringLiteral("X-Velmor-ForegroundText");
const QString kSizeKey = QStringLiteral("X-Velmor-DesiredSize");

// An address that resolves to no file gives a null pixmap, which the prompt shows as an empty logo
// label.
QPixmap logoOf(const QUrl& address)
{
    const QString file = localFileOf(address.toString());
    return file.isEmpty() ? QPixmap() : QPixmap(file);
}

// Parameters by value: the prompt outlives the caller's first suspension.
QCoro::Task<bool> confirm(QPixmap logo, QString name, QString question, QString acceptText, QRectF selection,
                          Placement placement)
{
    auto* prompt = new TilePrompt(logo, name, question, acceptText);
    // ask disposes of the prompt once it has the decision, so the pointer must not be used after
    // this.
    const bool accepted = co_await TilePrompt::ask(prompt, selection, placement);
    co_return accepted;
}

} // namespace

bool SecondaryTile::Exists(const QString& tileId)
{
    return QFileInfo(tile_entry::path(tileId)).isFile();
}

SecondaryTile::SecondaryTile(QString tileId) : tileId_(std::move(tileId))
{
    // An id that is valid but not pinned leaves the defaults in place; an invalid one throws
    // TileError from the path check inside read.
    const auto entry = tile_entry::read(tileId_);
    if (!entry) {
        return;
    }
    displayName_ = entry->value(QStringLiteral("Name")).value_or(QString());
    arguments_ = entry->value(kArgumentsKey).value_or(QString());
    shortName_ = entry->value(kShortNameKey).value_or(QString());
    square150x150Logo_ = QUrl(entry->value(kSquareLogoKey).value_or(QString()));
    smallLogo_ = QUrl(entry->value(kSmallLogoKey).value_or(QString()));
    wideLogo_ = QUrl(entry->value(kWideLogoKey).value_or(QString()));
    // Anything but "light", a missing key included, reads as Dark.
    foregroundText_ = entry->value(kForegroundKey) == QStringLiteral("light") ? notifications::ForegroundText::Light
                                                                             : notifications::ForegroundText::Dark;
    // A missing or non-numeric size becomes 0, which is TileSize::Default; a stored "4" gives
    // Wide310x150.
    desiredSize_ = static_cast<TileSize>(entry->value(kSizeKey).value_or(QString()).toInt());
}

SecondaryTile::SecondaryTile(QString tileId, QString displayName, QString arguments, QUrl square150x150Logo,
                             TileSize desiredSize)
    : tileId_(std::move(tileId)),
      displayName_(std::move(displayName)),
      arguments_(std::move(arguments)),
      square150x150Logo_(std::move(square150x150Logo)),
      desiredSize_(desiredSize)
{
    // Called only for its check: a bad id throws TileError here, before any prompt is shown. It
    // uses the member because the parameter has been moved from.
    tile_entry::path(tileId_);
}

QCoro::Task<bool> SecondaryTile::RequestCreateForSelectionAsync(QRectF selection, Placement placement)
{
    const bool accepted = co_await confirm(
        logoOf(square150x150Logo_), displayName_,
        QCoreApplication::translate("SecondaryTile", "Pin to the application menu?"),
        QCoreApplication::translate("SecondaryTile", "Pin"), selection, placement);
    if (!accepted) {
        co_return false;
    }
    const QString program = QCoreApplication::applicationFilePath();
    // Built anew rather than from the pinned entry, so pinning an id again also drops the payloads
    // and queue setting that TileUpdater stored in it.
    DesktopEntry entry;
    entry.setValue(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.setValue(QStringLiteral("Version"), QStringLiteral("1.4"));
    entry.setValue(QStringLiteral("Name"), displayName_);
    entry.setValue(QStringLiteral("Comment"), QString());
    entry.setValue(QStringLiteral("Exec"), DesktopEntry::execLine({program, QStringLiteral("--arguments"), arguments_}));
    entry.setValue(QStringLiteral("TryExec"), program);
    const QString icon = localFileOf(square150x150Logo_.toString());
    entry.setValue(QStringLiteral("Icon"), icon.isEmpty() ? applicationDesktopId() : icon);
    entry.setValue(QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.setValue(QStringLiteral("StartupNotify"), QStringLiteral("true"));
    entry.setValue(QStringLiteral("StartupWMClass"), QCoreApplication::applicationName());
    entry.setValue(QStringLiteral("Categories"), QStringLiteral("Utility;Archiving;"));
    entry.setValue(kTileIdKey, tileId_);
    entry.setValue(kArgumentsKey, arguments_);
    entry.setValue(kShortNameKey, shortName_);
    // Icon holds the resolved path, so the address itself is kept here for the constructor to read
    // back.
    entry.setValue(kSquareLogoKey, square150x150Logo_.toString());
    entry.setValue(kSmallLogoKey, smallLogo_.toString());
    entry.setValue(kWideLogoKey, wideLogo_.toString());
    entry.setValue(kForegroundKey, foregroundText_ == notifications::ForegroundText::Light ? QStringLiteral("light")
                                                                                          : QStringLiteral("dark"));
    entry.setValue(kSizeKey, QString::number(static_cast<int>(desiredSize_)));
    // A TileError from here travels through the task to whoever awaits it, so true is reached only
    // after a successful write.
    tile_entry::write(tileId_, entry);
    co_return true;
}

QCoro::Task<bool> SecondaryTile::RequestDeleteForSelectionAsync(QRectF selection, Placement placement)
{
    const bool accepted = co_await confirm(
        logoOf(square150x150Logo_), displayName_,
        QCoreApplication::translate("SecondaryTile", "Remove from the application menu?"),
        QCoreApplication::translate("SecondaryTile", "Remove"), selection, placement);
    if (!accepted) {
        co_return false;
    }
    // False here means the user agreed but no file was removed; callers cannot tell it from a
    // refusal.
    co_return tile_entry::remove(tileId_);
}

} // namespace notifications
