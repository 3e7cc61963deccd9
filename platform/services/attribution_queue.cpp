/*
 * Mirrors a list of pending events, oldest first, in one JSON file. The constructor loads the
 * file, and append() and remove() change the list and then rewrite the file whole. When a write
 * fails, the list in memory stays ahead of the file until a later save succeeds.
 */
#include "attribution_queue.h"

#include "platform/settings/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>

namespace services::attribution {

Q_LOGGING_CATEGORY(lcQueue, "velmor.services.attribution", QtInfoMsg)

namespace {

constexpr qint64 kMaxFileBytes = 4 << 20;

} // namespace

AttributionQueue::AttributionQueue(QString filePath, int capacity) : filePath_(std::move(filePath)), capacity_(capacity)
{
    settings::removeLeftoverSaveFiles(filePath_);
    load();
}

void AttributionQueue::load()
{
    QFile file(filePath_);
    if (!file.exists()) {
        return;
    }
    // The file is left as it is here; the next append() overwrites it. The size is checked before
    // reading, so an oversized file is not loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        qCWarning(lcQueue) << "the attribution queue cannot be read; starting with an empty one";
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray()) {
        qCWarning(lcQueue) << "the attribution queue was damaged; starting with an empty one";
        return;
    }
    // A value that is not an object converts to an empty one, so it has no id and is skipped
    // below.
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        QueuedEvent event{object.value(QStringLiteral("id")).toString(), object.value(QStringLiteral("name")).toString(),
                          QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)};
        if (!event.id.isEmpty() && !event.name.isEmpty()) {
            events_.append(event);
        }
    }
    // The file may come from a run with a larger capacity; the oldest entries are at the front and
    // go first.
    while (events_.size() > capacity_) {
        events_.removeFirst();
    }
}

void AttributionQueue::save() const
{
    QJsonArray array;
    for (const QueuedEvent& event : events_) {
        array.append(QJsonObject{{QStringLiteral("id"), event.id},
                                 {QStringLiteral("name"), event.name},
                                 {QStringLiteral("time"), event.time.toString(Qt::ISODateWithMs)}});
    }
    QString error;
    if (!settings::writePrivateFile(filePath_, QJsonDocument(array).toJson(QJsonDocument::Compact), &error)) {
        qCWarning(lcQueue) << "cannot write the attribution queue:" << error;
    }
}

void AttributionQueue::append(const QString& name)
{
    // The random id is what remove() matches on later, so two events with the same name stay
    // distinct. At capacity 1000, the 1001st event pushes out the first.
    events_.append({QUuid::createUuid().toString(QUuid::WithoutBraces), name, QDateTime::currentDateTimeUtc()});
    while (events_.size() > capacity_) {
        events_.removeFirst();
    }
    save();
}

void AttributionQueue::remove(const QSet<QString>& ids)
{
    // Ids already dropped by the capacity bound simply match nothing, and when nothing matches the
    // file is not rewritten.
    const auto removed = events_.removeIf([&](const QueuedEvent& event) { return ids.contains(event.id); });
    if (removed > 0) {
        save();
    }
}

} // namespace services::attribution
