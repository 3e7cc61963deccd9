#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <ostream>

// Readable Qt text in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

namespace testsupport {

// A folder that exists for one test and is removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }
    // Writes a file below the folder, creating its parent folders.
    QString write(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
};

QByteArray readAll(const QString& path);
// Relative paths of every regular file below root, sorted, "/" between levels.
QStringList listFiles(const QString& root);

} // namespace testsupport
