#pragma once

// The streams in data/: entries of RAR 1.5 and 2.0 compressed data made for
// these tests, covering what the shared samples do not (multimedia blocks with
// one to four channels, table switches that keep or drop the old lengths,
// solid runs whose next tables close the previous entry, output larger than
// the window). Each entry's digests were confirmed with two independent
// decoders.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace unpackold {

struct StreamEntry {
    const char* file;
    std::uint64_t size;
    const char* crc32;
    const char* sha256;
};

struct StreamCase {
    const char* name;
    int version;
    std::size_t window;
    bool solid; // every entry after the first continues the previous
    std::vector<StreamEntry> entries;
};

const std::vector<StreamCase>& streamCases();
void PrintTo(const StreamCase& c, std::ostream* os);
QByteArray streamData(const StreamEntry& entry);
QString crcHex(std::uint32_t crc);

} // namespace unpackold
