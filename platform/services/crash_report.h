#pragma once

#include <QString>
#include <QStringList>

#include <exception>

namespace services::crash {

// Crash reports are small text files in one folder: a header naming the app,
// the identifier and the process, then the kind of failure and its message.
QString reportsFolder();

// The lines every report starts with.
QString reportHeader(const QString& appId);

// A report written with ordinary file I/O (not from a signal handler); the
// file's path, or empty when it could not be written.
QString writeReport(const QString& folder, const QString& header, const QString& kind, const QString& message);

// The message of a stored exception, or a description when it is not a
// std::exception.
QString describe(std::exception_ptr error);

// Report files in the folder, oldest first.
QStringList listReports(const QString& folder);

// Removes the oldest reports beyond the bound.
void pruneReports(const QString& folder, int keep);

} // namespace services::crash
