/*
 * Opens archives through the formats layer and collects what comes out as byte arrays and maps
 * that tests can compare. The path is openFile, then the entry list, then writeToBytes;
 * readEverything runs it for a whole archive. The other functions prepare input: unusual archives
 * from a Python script, repeatable data, and raw file access for damaging an archive on disk.
 * entryNamed returns a reference into the archive's own list, so the opened archive must outlive
 * it.
 */
#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/memory_stream.h"
#include "platform/storage/storage_file.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>

namespace archivetest {

OpenedArchive openFile(formats::Format format, const QString& path, const formats::OpenOptions& options)
{
    OpenedArchive opened;
    // The archive reads through a view of this stream, so the two travel together. The stream is
    // declared first in OpenedArchive and is therefore destroyed last.
    opened.stream = storage::StorageFile::fromPath(path)->openRead();
    opened.archive = formats::open(format, opened.stream->readView(), options);
    return opened;
}

QByteArray writeToBytes(formats::Archive& archive, const formats::Entry& entry)
{
    formats::MemoryOutputStream out;
    archive.writeEntry(entry, out);
    return out.data();
}

const formats::Entry& entryNamed(formats::Archive& archive, const QString& key)
{
    for (const formats::Entry& entry : archive.entries()) {
        if (entry.key == key) {
            return entry;
        }
    }
    ADD_FAILURE() << "no entry named " << key.toStdString();
    // The recorded failure alone would not end the function, and without a match there is no entry
    // to refer to, so it has to throw.
    throw std::runtime_error("missing entry");
}

QMap<QString, QByteArray> readEverything(formats::Format format, const QString& path,
                                         const formats::OpenOptions& options)
{
    OpenedArchive opened = openFile(format, path, options);
    QMap<QString, QByteArray> contents;
    for (const formats::Entry& entry : opened.archive->entries()) {
        if (!entry.isDirectory) {
            // If two entries share a key, the later one replaces the earlier in the map. An
            // exception from any entry ends the walk, and nothing is returned.
            contents.insert(entry.key, writeToBytes(*opened.archive, entry));
        }
    }
    return contents;
}

QByteArray oddArchive(const QString& kind, const QString& out, const QStringList& arguments)
{
    return testsupport::mustRun(QStringLiteral("python3"),
                                QStringList{QStringLiteral(ODD_ARCHIVES_SCRIPT), kind, out} + arguments)
        .trimmed();
}

// A xorshift generator, so the same size and seed give the same bytes on each run. Its state must
// not be zero, since zero would stay zero; the + 1 gives seed 0 a state of 1. Each byte takes four
// bits of the state and becomes one of 16 letters from a to p, hence the halving.
QByteArray patternData(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only a few random bits per byte, so the compressors have work to do.
        data[i] = static_cast<char>('a' + (state & 0x0f));
    }
    return data;
}

QString plainKey(QString key)
{
    // Removes repeated prefixes but one trailing slash: "././dir/" gives "dir". The root folder,
    // written "./" or ".", gives an empty key.
    while (key.startsWith(QLatin1String("./"))) {
        key.remove(0, 2);
    }
    if (key.endsWith(QLatin1Char('/'))) {
        key.chop(1);
    }
    return key == QLatin1String(".") ? QString() : key;
}

QByteArray fileBytes(const QString& path)
{
    return testsupport::readAll(path);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure just like a file that cannot be opened, so no test goes on
    // with half an archive.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

} // namespace archivetest
