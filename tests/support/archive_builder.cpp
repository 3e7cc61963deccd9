/*
 * Builds test archives by handing the work to Python scripts in the test support folder. An
 * ordinary archive is described in a JSON layout file that the script reads, while an overlapping
 * ZIP needs just a kind and a path as arguments. Both functions return the given path on success
 * and throw std::runtime_error with the script's error output when it exits with a non-zero code.
 */
#include "archive_builder.h"

#include "temp_dir.h"
#include "tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace testsupport {

QString makeArchive(const QString& format, const QString& path, const std::vector<ArchiveEntrySpec>& entries)
{
    QJsonArray list;
    for (const ArchiveEntrySpec& e : entries) {
        list.append(QJsonObject{{"name", e.name}, {"data", e.data}, {"type", e.type}, {"target", e.target}});
    }
    const QJsonObject layout{{"format", format}, {"path", path}, {"entries", list}};
    // The layout sits beside the archive: "a.zip" gives "a.zip.json", and a file already there is
    // overwritten.
    const QString layoutPath = path + QStringLiteral(".json");
    QFile file(layoutPath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot write " + layoutPath.toStdString());
    }
    file.write(QJsonDocument(layout).toJson());
    file.close();
    const ToolResult result = runTool(QStringLiteral("python3"),
                                      {QStringLiteral(VELMOR_TEST_SUPPORT_DIR "/make_archive.py"), layoutPath});
    // Removed before the exit code is checked, so a failing script leaves no layout behind.
    QFile::remove(layoutPath);
    if (result.exitCode != 0) {
        throw std::runtime_error("make_archive.py failed: " + result.err.toStdString());
    }
    return path;
}

QString makeOverlappingZip(const QString& kind, const QString& path)
{
    const ToolResult result = runTool(QStringLiteral("python3"),
                                      {QStringLiteral(VELMOR_TEST_SUPPORT_DIR "/overlapping_zip.py"), kind, path});
    if (result.exitCode != 0) {
        throw std::runtime_error("overlapping_zip.py failed: " + result.err.toStdString());
    }
    return path;
}

} // namespace testsupport
