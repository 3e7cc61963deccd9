#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace testsupport {

struct ToolResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs an outside tool (zip, 7zz, bsdtar, python3, ...) in workDir and waits.
ToolResult runTool(const QString& program, const QStringList& arguments, const QString& workDir = {},
                   const QByteArray& input = {});
// Runs the tool and fails the current test when it does not exit with 0.
QByteArray mustRun(const QString& program, const QStringList& arguments, const QString& workDir = {});

// The shared sample archives folder, or empty when it is missing.
QString fixturesDir();

QString sha256Hex(const QByteArray& data);
QString sha256OfFile(const QString& path);

} // namespace testsupport
