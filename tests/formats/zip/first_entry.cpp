/*
 * Finds the first entry by going backwards through the archive: the end record gives the central
 * directory's offset, the central header gives the sizes and the local header's offset, and the
 * local header tells where the data begins. A wrong signature or an offset past the end gives an
 * empty result.
 */
#include "first_entry.h"

namespace ziptest {

namespace {

std::uint32_t le(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    }
    return value;
}

} // namespace

std::optional<FirstEntry> parseFirstEntry(const QByteArray& zip)
{
    const qsizetype end = zip.size() - 22;
    if (end < 0 || le(zip, end, 4) != 0x06054b50) {
        return std::nullopt;
    }
    const qsizetype central = le(zip, end + 16, 4);
    if (central + 46 > zip.size() || le(zip, central, 4) != 0x02014b50) {
        return std::nullopt;
    }
    FirstEntry entry;
    entry.flags = std::uint16_t(le(zip, central + 8, 2));
    entry.method = std::uint16_t(le(zip, central + 10, 2));
    entry.dosTime = std::uint16_t(le(zip, central + 12, 2));
    entry.crc = le(zip, central + 16, 4);
    entry.rawSize = le(zip, central + 20, 4);
    entry.size = le(zip, central + 24, 4);
    const qsizetype nameSize = le(zip, central + 28, 2);
    const qsizetype extraSize = le(zip, central + 30, 2);
    const qsizetype local = le(zip, central + 42, 4);
    for (qsizetype at = central + 46 + nameSize; at + 4 <= central + 46 + nameSize + extraSize;) {
        const std::uint32_t id = le(zip, at, 2);
        const qsizetype size = le(zip, at + 2, 2);
        // Behind the 4 bytes of id and size come a version and a vendor id, two bytes each, so the
        // strength is at 8 and the real method at 9.
        if (id == 0x9901 && size >= 7) {
            entry.aesStrength = std::uint8_t(zip[at + 8]);
            entry.aesMethod = std::uint16_t(le(zip, at + 9, 2));
        }
        at += 4 + size;
    }
    if (local + 30 > zip.size() || le(zip, local, 4) != 0x04034b50) {
        return std::nullopt;
    }
    // The local name and extra lengths can differ from the central ones.
    entry.dataOffset = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    if (entry.dataOffset + entry.rawSize > zip.size()) {
        return std::nullopt;
    }
    return entry;
}

} // namespace ziptest
