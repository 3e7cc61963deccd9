/*
 * Appends one compact JSON line per event to a log file and cuts the file back once it outgrows
 * its bound. Registration and launch tracking both go through record(), which opens, writes,
 * closes and then trims the log.
 */
#include "store_engagement.h"

#include "platform/settings/app_folders.h"
#include "platform/settings/private_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace services {

Q_LOGGING_CATEGORY(lcEngagement, "velmor.services.engagement", QtInfoMsg)

namespace {

constexpr qint64 kMaxRecordBytes = 64 * 1024;

// Keeps the newest half once the log has grown past its bound.
void trim(const QString& path)
{
    QFile file(path);
    if (file.size() <= kMaxRecordBytes || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    QByteArray content = file.readAll();
    file.close();
    // The cut at the last 32768 bytes can fall inside a line, so everything up to the first line
    // break is dropped and the log starts with a whole record. Without a line break indexOf()
    // gives -1, and mid(0) keeps all the bytes.
    content = content.right(kMaxRecordBytes / 2);
    const qsizetype firstLineEnd = content.indexOf('\n');
    content = content.mid(firstLineEnd + 1);
    settings::writePrivateFile(path, content);
}

} // namespace

StoreServicesEngagementManager& StoreServicesEngagementManager::GetDefault()
{
    static StoreServicesEngagementManager manager;
    return manager;
}

QString StoreServicesEngagementManager::recordFile()
{
    return QDir(settings::appFolderPath(settings::AppFolder::State)).filePath(QStringLiteral("store-engagement.log"));
}

bool StoreServicesEngagementManager::record(const QString& event, const QString& argument)
{
    settings::appFolder(settings::AppFolder::State);
    const QString path = recordFile();
    QJsonObject line{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                     {QStringLiteral("event"), event}};
    // A null argument leaves the key out, while an empty one is written as an empty string.
    if (!argument.isNull()) {
        line.insert(QStringLiteral("argument"), argument);
    }
    QFile file(path);
    if (!settings::openPrivateForAppend(file)) {
        qCWarning(lcEngagement) << "cannot record the store engagement event" << event << file.errorString();
        return false;
    }
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Closing flushes the new line to the file before trim() measures, reads and possibly replaces
    // it.
    file.close();
    trim(path);
    return true;
}

QCoro::Task<StoreServicesNotificationChannelRegistrationResult>
StoreServicesEngagementManager::RegisterNotificationChannelAsync()
{
    // Nothing is awaited, so the record is written during the call itself, and its outcome becomes
    // the succeeded flag.
    co_return StoreServicesNotificationChannelRegistrationResult{record(QStringLiteral("register"), QString())};
}

QString StoreServicesEngagementManager::ParseArgumentsAndTrackAppLaunch(const QString& arguments)
{
    // Null becomes empty so that a launch line has an argument key in either case. A failed record
    // is only logged, and the caller still gets its arguments.
    record(QStringLiteral("launch"), arguments.isNull() ? QStringLiteral("") : arguments);
    return arguments;
}

} // namespace services
