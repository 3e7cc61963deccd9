#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace services::attribution {

struct QueuedEvent {
    QString id;
    QString name;
    QDateTime time;
};

// Events waiting for delivery, kept in one JSON file and rewritten atomically
// at each change. Bounded: past the capacity the oldest events are dropped. A
// file that cannot be read as a queue is replaced by an empty queue.
class AttributionQueue {
public:
    static constexpr int kDefaultCapacity = 1000;

    explicit AttributionQueue(QString filePath, int capacity = kDefaultCapacity);

    void append(const QString& name);
    const QList<QueuedEvent>& events() const { return events_; }
    void remove(const QSet<QString>& ids);

private:
    void load();
    void save() const;

    QString filePath_;
    int capacity_;
    QList<QueuedEvent> events_;
};

} // namespace services::attribution
