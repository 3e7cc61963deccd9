/*
 * Writes crash reports as text files, lists them by age and prunes the oldest. writeReport() takes
 * a header built beforehand by reportHeader() and adds the details of one failure, for which
 * describe() can supply the message. pruneReports() depends on the order listReports() returns.
 */
#include "crash_report.h"

#include "platform/settings/app_folders.h"
#include "platform/settings/private_file.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include <unistd.h>

namespace services::crash {

QString reportsFolder()
{
    return QDir(settings::appFolderPath(settings::AppFolder::State)).filePath(QStringLiteral("crashes"));
}

// The start time is the moment of this call, so the header belongs early in the process. Without
// an application object the version is left empty.
QString reportHeader(const QString& appId)
{
    const QString version = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    return QStringLiteral("velmor crash report\napp-id: %1\nversion: %2\npid: %3\nstarted: %4\n")
        .arg(appId, version, QString::number(::getpid()),
             QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
}

QString writeReport(const QString& folder, const QString& header, const QString& kind, const QString& message)
{
    static std::atomic<int> sequence{0};
    if (!settings::makePrivateFolder(folder)) {
        return {};
    }
    // The process id separates processes and the sequence number separates reports of one process
    // within the same millisecond. The kind becomes part of the file name, so it must not contain
    // a slash; listReports() finds the file by its .txt suffix.
    const QString name = QStringLiteral("%1-%2-%3-%4.txt")
                             .arg(kind)
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(::getpid())
                             .arg(sequence.fetch_add(1));
    const QString path = QDir(folder).filePath(name);
    QString text = header;
    // This form of arg() substitutes everything in one pass, so a "%1" inside the message stays as
    // it is.
    text += QStringLiteral("kind: %1\ntime: %2\nmessage: %3\n")
                .arg(kind, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), message);
    if (!settings::writePrivateFile(path, text.toUtf8())) {
        return {};
    }
    return path;
}

QString describe(std::exception_ptr error)
{
    if (!error) {
        return QStringLiteral("no exception");
    }
    // A stored exception can only be examined by throwing it again and catching it by type.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        // Turns a name such as "St13runtime_error" into "std::runtime_error". The buffer comes
        // from malloc, hence the free() below, which also accepts the null of a failed call.
        char* readable = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        const QString type = QString::fromLatin1(status == 0 && readable ? readable : typeid(e).name());
        std::free(readable);
        return QStringLiteral("%1: %2").arg(type, QString::fromUtf8(e.what()));
    } catch (...) {
        return QStringLiteral("an exception that is not a std::exception");
    }
}

QStringList listReports(const QString& folder)
{
    // Time alone sorts newest first; Reversed puts the oldest first, as pruneReports() needs.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.txt")}, QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    QStringList paths;
    for (const QFileInfo& entry : entries) {
        paths << entry.absoluteFilePath();
    }
    return paths;
}

void pruneReports(const QString& folder, int keep)
{
    const QStringList reports = listReports(folder);
    // With 12 reports and keep at 10, indexes 0 and 1 are removed and the loop stops at 2, since 2
    // + 10 is not below 12.
    for (qsizetype i = 0; i + keep < reports.size(); ++i) {
        QFile::remove(reports.at(i));
    }
}

} // namespace services::crash
