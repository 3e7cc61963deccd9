#pragma once

// A minimal walk over the blocks of an unencrypted, single-volume RAR (before
// version 5) file, for decoder tests that need an entry's packed bytes without
// the full reader. It trusts the file: use it only on the shared samples.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace testsupport {

struct RawRarEntry {
    QString name;           // as stored, "\" or "/" between levels
    std::uint16_t flags = 0;
    std::uint64_t unpackedSize = 0;
    std::uint32_t crc32 = 0;
    int unpackVersion = 0;
    int method = 0;
    std::size_t windowSize = 0; // 64 KiB << dictionary bits
    bool isDirectory = false;
    bool isSolid = false;       // file flag 0x0010
    QByteArray packed;          // this volume's packed bytes
};

struct RawRarArchive {
    std::uint16_t mainFlags = 0;
    std::vector<RawRarEntry> entries;
};

// Throws std::runtime_error when the data is no RAR file it can walk.
RawRarArchive readRawRar(const QByteArray& file);
RawRarArchive readRawRarFile(const QString& path);

} // namespace testsupport
