#pragma once

#include <QMap>
#include <QString>

#include <optional>
#include <stdexcept>

namespace settings {

// A failed write of the settings file; the value stays as it was.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A key -> string map kept in one JSON file. Every change rewrites the file
// atomically (a new file renamed over the old), so a crash or a kill leaves the
// old or the new content, never a mix. A file that cannot be read, or not read
// as settings, is renamed aside (kept for inspection, never overwritten) and
// the map starts empty.
class PropertySet {
public:
    explicit PropertySet(QString filePath);

    bool ContainsKey(const QString& key) const;
    // The value, or none when the key is absent.
    std::optional<QString> Lookup(const QString& key) const;
    // Stores the value under the key, replacing what was there; throws
    // settings::Error when the file cannot be written.
    void Insert(const QString& key, const QString& value);
    // Removes the key; whether it was present.
    bool Remove(const QString& key);
    int Size() const;

    // values[key] = "text" stores; reading gives the value or the empty string.
    class Entry {
    public:
        Entry& operator=(const QString& value);
        operator QString() const;

    private:
        friend class PropertySet;
        Entry(PropertySet& set, QString key) : set_(set), key_(std::move(key)) {}
        PropertySet& set_;
        QString key_;
    };
    Entry operator[](const QString& key) { return Entry(*this, key); }

    const QString& filePath() const { return filePath_; }

private:
    void load();
    void save(const QMap<QString, QString>& values) const;
    void keepDamagedFile(const QString& reason);

    QString filePath_;
    QMap<QString, QString> values_;
};

} // namespace settings
