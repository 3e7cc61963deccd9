/*
 * Runs outside programs for tests, locates the sample folder and computes SHA-256 digests as
 * lowercase hex. runTool reports the outcome in its result, while mustRun builds on it and turns a
 * nonzero exit code into a test failure.
 */
#include "tools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace testsupport {

ToolResult runTool(const QString& program, const QStringList& arguments, const QString& workDir,
                   const QByteArray& input)
{
    QProcess process;
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForStarted(30000)) {
        result.err = "cannot start " + program.toUtf8();
        return result;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Closing standard input, even when nothing was written, gives end of file to a tool that
    // reads it until the end.
    process.closeWriteChannel();
    process.waitForFinished(600000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QByteArray mustRun(const QString& program, const QStringList& arguments, const QString& workDir)
{
    const ToolResult result = runTool(program, arguments, workDir);
    // EXPECT_EQ records the failure without leaving the function, so the caller still receives
    // whatever output there was.
    EXPECT_EQ(result.exitCode, 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                                  << result.err.toStdString();
    return result.out;
}

QString fixturesDir()
{
    const QString dir = QStringLiteral(VELMOR_FIXTURES_DIR);
    return QDir(dir).exists() ? QDir(dir).absolutePath() : QString();
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable file gives an empty string, distinct from an empty file, whose digest
        // still has 64 digits.
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace testsupport
