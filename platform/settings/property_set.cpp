/*
 * Keeps string settings in memory and mirrors them to a JSON file. Construction clears leftovers
 * of interrupted saves and loads the file once; lookups then use the map alone. A change is made
 * on a copy, written out, and adopted in memory after the write succeeded, so a throwing save
 * leaves map and file in agreement. A file that cannot be used is moved aside before a later save
 * could replace it.
 */
#include "property_set.h"

#include "private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace settings {

Q_LOGGING_CATEGORY(lcSettings, "velmor.settings", QtInfoMsg)

namespace {

// Far more than the few keys the app keeps; a bigger file is not ours.
constexpr qint64 kMaxFileSize = 1 << 20;

} // namespace

PropertySet::PropertySet(QString filePath) : filePath_(std::move(filePath))
{
    removeLeftoverSaveFiles(filePath_);
    load();
}

void PropertySet::load()
{
    QFile file(filePath_);
    if (!file.exists()) {
        return;
    }
    // Read as empty, the file would be replaced by the next write: it goes
    // aside like a damaged one.
    if (!file.open(QIODevice::ReadOnly)) {
        keepDamagedFile(QStringLiteral("cannot be read: ") + file.errorString());
        return;
    }
    // Checked before reading, so that an oversized file is not pulled into memory. A file of
    // exactly 1048576 bytes still loads.
    if (file.size() > kMaxFileSize) {
        file.close();
        keepDamagedFile(QStringLiteral("too large"));
        return;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        const QString reason = QStringLiteral("cannot be read: ") + file.errorString();
        file.close();
        keepDamagedFile(reason);
        return;
    }
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &error);
    // Valid JSON is not enough: an array such as [1] parses without error but has no keys, so it
    // takes the same path with its own reason.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        keepDamagedFile(error.error != QJsonParseError::NoError ? error.errorString()
                                                                 : QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // From {"a": "1", "b": 2} only "a" is loaded. The next save writes the map alone, so "b"
        // is then gone from the file.
        if (it.value().isString()) {
            values_.insert(it.key(), it.value().toString());
        } else {
            qCWarning(lcSettings) << "ignoring the setting" << it.key() << "which is not a string";
        }
    }
}

void PropertySet::keepDamagedFile(const QString& reason)
{
    QString aside = filePath_ + QStringLiteral(".damaged");
    // QFile::rename refuses to replace an existing file, so a second damaged file needs another
    // name. The UTC time down to the millisecond provides it, and the earlier copy stays.
    if (QFileInfo::exists(aside)) {
        aside += QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    }
    if (QFile::rename(filePath_, aside)) {
        qCWarning(lcSettings).noquote() << "the settings file" << filePath_ << "is unusable (" << reason
                                        << "); kept as" << aside << "and starting with empty settings";
    } else {
        qCWarning(lcSettings).noquote() << "the settings file" << filePath_ << "is unusable (" << reason
                                        << ") and could not be moved aside; starting with empty settings";
    }
}

// Takes the map to write as an argument instead of using values_, so that callers can save a
// candidate state before adopting it.
void PropertySet::save(const QMap<QString, QString>& values) const
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it) {
        object.insert(it.key(), it.value());
    }
    QString error;
    if (!writePrivateFile(filePath_, QJsonDocument(object).toJson(QJsonDocument::Indented), &error)) {
        throw Error("cannot write the settings file: " + error.toStdString());
    }
}

bool PropertySet::ContainsKey(const QString& key) const
{
    return values_.contains(key);
}

std::optional<QString> PropertySet::Lookup(const QString& key) const
{
    const auto it = values_.constFind(key);
    if (it == values_.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

void PropertySet::Insert(const QString& key, const QString& value)
{
    // Saving comes before the assignment: if it throws, values_ still holds the old state, which
    // is also what the file holds.
    QMap<QString, QString> next = values_;
    next.insert(key, value);
    save(next);
    values_ = std::move(next);
}

bool PropertySet::Remove(const QString& key)
{
    // An absent key returns early, so nothing is written and this case cannot throw a write error.
    if (!values_.contains(key)) {
        return false;
    }
    QMap<QString, QString> next = values_;
    next.remove(key);
    save(next);
    values_ = std::move(next);
    return true;
}

int PropertySet::Size() const
{
    return static_cast<int>(values_.size());
}

// Assignment goes through Insert, so it rewrites the file and can throw settings::Error.
PropertySet::Entry& PropertySet::Entry::operator=(const QString& value)
{
    set_.Insert(key_, value);
    return *this;
}

// An absent key and a stored empty string look alike here; Lookup or ContainsKey tells them apart.
PropertySet::Entry::operator QString() const
{
    return set_.Lookup(key_).value_or(QString());
}

} // namespace settings
