#pragma once

#include "tile_prompt.h"

#include <QColor>
#include <QCoroTask>
#include <QRectF>
#include <QString>
#include <QUrl>

namespace notifications {

enum class TileSize {
    Default = 0,
    Square30x30 = 1,
    Square70x70 = 2,
    Square150x150 = 3,
    Wide310x150 = 4,
    Square310x310 = 5,
    Square71x71 = 6,
    Square44x44 = 7,
};

enum class ForegroundText { Dark = 0, Light = 1 };

// A secondary tile: an entry of its own in the application menu that starts
// the app with the tile's arguments (see tile_entry.h).
class SecondaryTile {
public:
    static bool Exists(const QString& tileId);

    // Stands for the pinned tile of that id; its properties are read from
    // the pinned entry when there is one.
    explicit SecondaryTile(QString tileId);
    // Describes a new tile.
    SecondaryTile(QString tileId, QString displayName, QString arguments, QUrl square150x150Logo,
                  TileSize desiredSize);

    const QString& TileId() const { return tileId_; }
    const QString& DisplayName() const { return displayName_; }
    const QString& Arguments() const { return arguments_; }
    const QUrl& Square150x150Logo() const { return square150x150Logo_; }
    TileSize DesiredSize() const { return desiredSize_; }

    const QString& ShortName() const { return shortName_; }
    void setShortName(const QString& name) { shortName_ = name; }
    const QUrl& SmallLogo() const { return smallLogo_; }
    void setSmallLogo(const QUrl& logo) { smallLogo_ = logo; }
    const QUrl& WideLogo() const { return wideLogo_; }
    void setWideLogo(const QUrl& logo) { wideLogo_ = logo; }
    notifications::ForegroundText ForegroundText() const { return foregroundText_; }
    void setForegroundText(notifications::ForegroundText text) { foregroundText_ = text; }
    const QColor& BackgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color) { backgroundColor_ = color; }

    // Asks the user, in a popup next to the rectangle (window coordinates),
    // and pins the tile when they agree: yields true once the entry is
    // written, false when they decline. Throws TileError when it cannot be
    // written.
    QCoro::Task<bool> RequestCreateForSelectionAsync(QRectF selection, Placement placement);
    // Asks the same way and removes the pinned entry; true once it is gone.
    QCoro::Task<bool> RequestDeleteForSelectionAsync(QRectF selection, Placement placement);

private:
    QString tileId_;
    QString displayName_;
    QString arguments_;
    QUrl square150x150Logo_;
    TileSize desiredSize_ = TileSize::Default;
    QString shortName_;
    QUrl smallLogo_;
    QUrl wideLogo_;
    notifications::ForegroundText foregroundText_ = notifications::ForegroundText::Dark;
    QColor backgroundColor_;
};

} // namespace notifications
