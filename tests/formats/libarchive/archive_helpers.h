#pragma once

// Opening test archives and collecting what the archive layer writes.

#include "formats/archive.h"
#include "platform/storage/file_streams.h"
#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace archivetest {

struct OpenedArchive {
    std::shared_ptr<storage::RandomAccessStream> stream;
    std::unique_ptr<formats::Archive> archive;
};

OpenedArchive openFile(formats::Format format, const QString& path, const formats::OpenOptions& options = {});

QByteArray writeToBytes(formats::Archive& archive, const formats::Entry& entry);

// The entry with that key; fails the test when there is none.
const formats::Entry& entryNamed(formats::Archive& archive, const QString& key);

// Opens, lists and writes every entry that is not a folder: what a full
// extraction asks of the layer. Throws what the layer throws.
QMap<QString, QByteArray> readEverything(formats::Format format, const QString& path,
                                         const formats::OpenOptions& options = {});

// Runs odd_archives.py KIND OUT ARGS... and returns its output.
QByteArray oddArchive(const QString& kind, const QString& out, const QStringList& arguments = {});

// Deterministic bytes that compress about by half.
QByteArray patternData(qsizetype size, quint32 seed);

// "./dir/" -> "dir": the key without GNU tar's "./" and a folder's "/".
QString plainKey(QString key);

QByteArray fileBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace archivetest
