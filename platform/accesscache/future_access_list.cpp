/*
 * Keeps a JSON list on disk that maps random tokens to folders, so that a folder can be opened
 * again from its token. Add loads the list, makes room, appends an entry and writes the whole list
 * back; the lookups load it anew on each call, so only the file's path is held in memory.
 * GetFolderAsync opens the stored path and compares device and inode with those Add saved before
 * it hands the folder out.
 */
#include "future_access_list.h"

#include "platform/settings/app_folders.h"
#include "platform/settings/private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <sys/stat.h>

namespace accesscache {

Q_LOGGING_CATEGORY(lcAccess, "velmor.accesscache", QtInfoMsg)

namespace {

// A thousand entries of a few hundred bytes each; a bigger file is not ours.
constexpr qint64 kMaxFileSize = 4 << 20;

// An inode number is unique only within its device, so the two identify a folder only together.
struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
};

Identity identityOf(const storage::StorageFolder& folder)
{
    // The open descriptor is asked, not the path, so the answer belongs to the folder in hand even
    // if its path has since come to name another.
    struct stat st {};
    if (::fstat(folder.fd(), &st) != 0) {
        throw Error("cannot read the folder's identity");
    }
    return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

// 128 random bits from the system's source: nobody can guess another token.
QString newToken()
{
    // Four 32-bit words make 16 bytes, which toHex turns into a token of 32 characters.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

void keepDamagedFile(const QString& path, const QString& reason)
{
    // The time down to the millisecond keeps the names of damaged files apart; QFile::rename does
    // not overwrite an existing file.
    const QString aside = path + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    const bool moved = QFile::rename(path, aside);
    qCWarning(lcAccess).noquote() << "the access list was damaged (" << reason << ");"
                                  << (moved ? QStringLiteral("kept as ") + aside : QStringLiteral("could not move it aside"))
                                  << "and starting with an empty list";
}

// The entries, oldest first. A file that cannot be read as a list is moved
// aside and read as empty.
QJsonArray load(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcAccess) << "cannot read the access list" << path << file.errorString();
        return {};
    }
    if (file.size() > kMaxFileSize) {
        file.close();
        keepDamagedFile(path, QStringLiteral("too large"));
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // Valid JSON of another shape counts as damaged too: {"entries": 5} parses without error and
    // is set aside as "not a list".
    if (error.error != QJsonParseError::NoError || !document.isObject() || !document.object().value(QLatin1String("entries")).isArray()) {
        keepDamagedFile(path, error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a list"));
        return {};
    }
    return document.object().value(QLatin1String("entries")).toArray();
}

void save(const QString& path, const QJsonArray& entries)
{
    QString error;
    if (!settings::writePrivateFile(
            path, QJsonDocument(QJsonObject{{QStringLiteral("entries"), entries}}).toJson(QJsonDocument::Compact), &error)) {
        throw Error("cannot write the access list: " + error.toStdString());
    }
}

// Gives an empty object when no entry matches. An entry without a token reads as an empty string
// and would match an empty token, which is why GetFolderAsync refuses that one itself.
QJsonObject find(const QJsonArray& entries, const QString& token)
{
    for (const QJsonValue& value : entries) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("token")).toString() == token) {
            return entry;
        }
    }
    return {};
}

} // namespace

FutureAccessList& FutureAccessList::Default()
{
    static FutureAccessList list(
        QDir(settings::appFolderPath(settings::AppFolder::Data)).filePath(QStringLiteral("future-access.json")));
    return list;
}

FutureAccessList::FutureAccessList(QString filePath) : filePath_(std::move(filePath))
{
    settings::removeLeftoverSaveFiles(filePath_);
}

QString FutureAccessList::Add(const std::shared_ptr<storage::StorageFolder>& folder, const QString& metadata)
{
    if (!folder) {
        throw Error("no folder to add");
    }
    const Identity identity = identityOf(*folder);
    QJsonArray entries = load(filePath_);
    // Full: the oldest entries make room, never the one about to be added.
    while (static_cast<std::size_t>(entries.size()) >= MaximumItemsAllowed) {
        // A loop, because the file may hold more than the limit: of 1002 entries three go, leaving
        // 999 and room for one.
        entries.removeFirst();
    }
    QString token = newToken();
    while (!find(entries, token).isEmpty()) {
        token = newToken();
    }
    // Device and inode are stored as decimal strings to keep all 64 bits: a double is exact only
    // up to 2^53 and would turn 9007199254740993 into 9007199254740992.
    entries.append(QJsonObject{
        {QStringLiteral("token"), token},
        {QStringLiteral("path"), folder->Path()},
        {QStringLiteral("device"), QString::number(identity.device)},
        {QStringLiteral("inode"), QString::number(identity.inode)},
        {QStringLiteral("metadata"), metadata},
    });
    save(filePath_, entries);
    return token;
}

// The token is taken by value, so the coroutine keeps its own copy. Errors thrown here reach the
// caller when it awaits the task.
QCoro::Task<std::shared_ptr<storage::StorageFolder>> FutureAccessList::GetFolderAsync(QString token)
{
    const QJsonObject entry = find(load(filePath_), token);
    if (token.isEmpty() || entry.isEmpty()) {
        throw Error("the token is not in the access list");
    }
    const QString path = entry.value(QLatin1String("path")).toString();
    std::shared_ptr<storage::StorageFolder> folder;
    try {
        folder = storage::StorageFolder::fromPath(path);
    } catch (const std::exception& e) {
        throw Error(std::string("the folder can no longer be reached: ") + e.what());
    }
    const Identity identity = identityOf(*folder);
    // Compared in the form Add wrote. A missing field reads as an empty string, which equals no
    // number, so such an entry is refused.
    if (QString::number(identity.device) != entry.value(QLatin1String("device")).toString()
        || QString::number(identity.inode) != entry.value(QLatin1String("inode")).toString()) {
        throw Error("another folder now stands where the remembered one was");
    }
    co_return folder;
}

bool FutureAccessList::ContainsItem(const QString& token) const
{
    // Looks at the list only, not at the disk: GetFolderAsync can still fail for a token found
    // here.
    return !find(load(filePath_), token).isEmpty();
}

std::size_t FutureAccessList::size() const
{
    return static_cast<std::size_t>(load(filePath_).size());
}

} // namespace accesscache
