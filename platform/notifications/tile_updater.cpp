/*
 * Changes a pinned tile by reading its desktop entry, editing the copy in memory and writing the
 * whole entry back. Payload XML is kept under one key per binding template, while the Comment
 * field carries the readable text. Nothing is cached between calls, so each one sees the entry as
 * it is on disk and throws TileError if the tile is no longer pinned.
 */
#include "tile_updater.h"

#include "tile_entry.h"

#include <QDomElement>

namespace notifications {

namespace {

const QString kPayloadPrefix = QStringLiteral("X-Velmor-Payload-");
const QString kQueueKey = QStringLiteral("X-Velmor-NotificationQueue");

DesktopEntry pinnedEntry(const QString& tileId)
{
    auto entry = tile_entry::read(tileId);
    if (!entry) {
        throw TileError(QStringLiteral("the tile %1 is not pinned").arg(tileId).toStdString());
    }
    return *entry;
}

void removePayloads(DesktopEntry& entry)
{
    // The keys are gathered first so that the entry is not changed while its entries are being
    // walked.
    QStringList keys;
    for (const auto& [key, value] : entry.entries()) {
        if (key.startsWith(kPayloadPrefix)) {
            keys << key;
        }
    }
    for (const QString& key : keys) {
        entry.remove(key);
    }
}

} // namespace

QString TileUpdater::payloadKey(const QString& bindingTemplate)
{
    return kPayloadPrefix + bindingTemplate;
}

// The queue setting stays as it was; only the payloads and the visible text go.
void TileUpdater::Clear()
{
    DesktopEntry entry = pinnedEntry(tileId_);
    removePayloads(entry);
    entry.setValue(QStringLiteral("Comment"), QString());
    tile_entry::write(tileId_, entry);
}

void TileUpdater::Update(const std::shared_ptr<TileNotification>& notification)
{
    const XmlDocument& payload = *notification->Content();
    // Only the first binding of the first visual is used. A missing visual gives a null element
    // whose child is null too, so the one check below covers both cases.
    const QDomElement binding = payload.dom()
                                    .documentElement()
                                    .firstChildElement(QStringLiteral("visual"))
                                    .firstChildElement(QStringLiteral("binding"));
    if (binding.isNull()) {
        throw TileError("a tile payload needs a binding");
    }
    QStringList texts;
    for (QDomElement text = binding.firstChildElement(QStringLiteral("text")); !text.isNull();
         text = text.nextSiblingElement(QStringLiteral("text"))) {
        // Empty texts are left out so the joined comment has no stray separators: "Inbox", "" and
        // "3 new" become "Inbox: 3 new".
        if (!text.text().isEmpty()) {
            texts << text.text();
        }
    }
    DesktopEntry entry = pinnedEntry(tileId_);
    // A missing setting counts as off. With the queue on, payloads of other templates stay and
    // only the one with the same template is overwritten.
    if (entry.value(kQueueKey) != QStringLiteral("true")) {
        removePayloads(entry);
    }
    entry.setValue(payloadKey(binding.attribute(QStringLiteral("template"))), payload.GetXml());
    entry.setValue(QStringLiteral("Comment"), texts.join(QStringLiteral(": ")));
    tile_entry::write(tileId_, entry);
}

// Turning the queue off removes no payloads by itself; the next Update does that.
void TileUpdater::EnableNotificationQueue(bool enable)
{
    DesktopEntry entry = pinnedEntry(tileId_);
    entry.setValue(kQueueKey, enable ? QStringLiteral("true") : QStringLiteral("false"));
    tile_entry::write(tileId_, entry);
}

std::shared_ptr<TileUpdater> TileUpdateManager::CreateTileUpdaterForSecondaryTile(const QString& tileId)
{
    // Checks only that the id is well formed. The tile need not be pinned yet, since the updater
    // looks for its entry at each call.
    tile_entry::path(tileId);
    return std::make_shared<TileUpdater>(tileId);
}

} // namespace notifications
