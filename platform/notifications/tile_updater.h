#pragma once

#include "xml_document.h"

#include <QString>

#include <memory>

namespace notifications {

// A tile's content over its XML payload ("tile" / "visual" / "binding" with
// "text" elements).
class TileNotification {
public:
    explicit TileNotification(std::shared_ptr<XmlDocument> content) : content_(std::move(content)) {}
    const std::shared_ptr<XmlDocument>& Content() const { return content_; }

private:
    std::shared_ptr<XmlDocument> content_;
};

// Puts payloads on a pinned tile. The pinned entry keeps the latest payload
// of each binding template (only the latest one without the notification
// queue) and shows the latest payload's texts as its comment, so the
// application menu shows them. Each change rewrites the entry atomically;
// Clear and Update throw TileError when the tile is not pinned.
class TileUpdater {
public:
    explicit TileUpdater(QString tileId) : tileId_(std::move(tileId)) {}

    void Clear();
    void Update(const std::shared_ptr<TileNotification>& notification);
    void EnableNotificationQueue(bool enable);

    // The payloads the pinned entry keeps, by binding template ("TileWide").
    static QString payloadKey(const QString& bindingTemplate);

private:
    QString tileId_;
};

class TileUpdateManager {
public:
    static std::shared_ptr<TileUpdater> CreateTileUpdaterForSecondaryTile(const QString& tileId);
};

} // namespace notifications
