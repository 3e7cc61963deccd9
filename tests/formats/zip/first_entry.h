#pragma once

// The first entry of a small ZIP as the central directory records it, and
// where its raw (possibly encrypted) bytes lie: enough to feed the decryption
// layer without the reader.

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace ziptest {

struct FirstEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    qsizetype dataOffset = 0;  // of the raw bytes in the archive
    qsizetype rawSize = 0;
    int aesStrength = 0;      // from the AES extra field; 0 without one
    std::uint16_t aesMethod = 0;

    // The byte the PKWARE header ends with: the DOS time's high byte where a
    // data descriptor follows, else the CRC's.
    std::uint8_t pkwareCheckByte() const
    {
        return (flags & 0x8) != 0 ? std::uint8_t(dosTime >> 8) : std::uint8_t(crc >> 24);
    }
};

// Parses the end record and the first central and local headers; no ZIP64,
// no archive comment. Empty when they are not where they should be.
std::optional<FirstEntry> parseFirstEntry(const QByteArray& zip);

} // namespace ziptest
