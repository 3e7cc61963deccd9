/*
 * Gives tests a temporary folder plus helpers to write, read and list files. A folder that cannot
 * be made, a failed open or a short write throws std::runtime_error, so a test does not go on with
 * incomplete input.
 */
#include "temp_dir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot make a temporary folder");
    }
}

QString TempDir::write(const QString& relative, const QByteArray& content) const
{
    const QString target = dir_.filePath(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + target.toStdString());
    }
    return target;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

QStringList listFiles(const QString& root)
{
    QStringList result;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        result << base.relativeFilePath(it.next());
    }
    // QDirIterator promises no order, so sorting lets tests compare the list directly with an
    // expected one.
    result.sort();
    return result;
}

} // namespace testsupport
