#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace settings {

// Writes content to the file atomically (a new file renamed over the old), the
// file readable and writable by its owner only, also where the folder or an
// older file were open to others; creates missing folders owner-only. Whether
// it worked; error, when given, gets why not.
bool writePrivateFile(const QString& path, const QByteArray& content, QString* error = nullptr);

// Opens the file for appending, creating it owner-only; narrows an existing
// file's permissions to its owner.
bool openPrivateForAppend(QFile& file);

// Removes what an atomic save of the file left beside it when the process was
// killed between writing and renaming: "NAME.XXXXXX", a regular file older
// than a minute (a save under way takes far less). The number removed.
int removeLeftoverSaveFiles(const QString& path);

} // namespace settings
