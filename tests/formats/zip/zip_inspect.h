#pragma once

// Reading archives the writer made with other tools: python3's zipfile for
// every header field and each entry's content (its CRC checked on the way),
// and unzip, 7zz and bsdtar for their own verdicts.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

namespace ziptest {

struct InspectedEntry {
    QString name;
    int flags = 0;
    int method = 0;
    int versionNeeded = 0;
    std::vector<int> dateTime;  // year, month, day, hour, minute, second (local)
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t headerOffset = 0;
    std::map<int, QByteArray> centralExtras;  // id -> data
    QString sha256;                            // of the extracted content
};

struct Inspected {
    bool ok = false;
    QString error;
    std::vector<InspectedEntry> entries;
};

Inspected inspectWithPython(const QString& zipPath);

// unzip -t, 7zz t and bsdtar -tf; adds a test failure for each that refuses
// the archive or warns. unzip calls an archive with no entries a warning, so
// it is skipped for one.
void expectToolsAccept(const QString& zipPath, bool hasEntries = true);

// Entry names as bsdtar lists them.
QStringList bsdtarNames(const QString& zipPath);

// Seconds since the epoch of a local date and time as python gives it.
std::int64_t localSeconds(const std::vector<int>& dateTime);

// The central extra 0x5455's modification time.
std::int64_t extendedTime(const InspectedEntry& entry);

} // namespace ziptest
