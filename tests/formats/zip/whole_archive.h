#pragma once

// Small tools for tests that take whole ZIPs through the reader: an entry's
// bytes as the archive layer writes them, and little-endian header fields to
// read and patch.

#include "formats/archive.h"
#include "formats/error.h"
#include "formats/memory_stream.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace ziptest {

// The entry's content, or nothing when writing it throws formats::Error.
inline std::optional<QByteArray> written(formats::Archive& archive, const formats::Entry& entry)
{
    formats::MemoryOutputStream out;
    try {
        archive.writeEntry(entry, out);
    } catch (const formats::Error&) {
        return std::nullopt;
    }
    return out.data();
}

inline std::uint32_t getLe(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes[at + i]);
    }
    return value;
}

inline void putLe(QByteArray& bytes, qsizetype at, int width, std::uint32_t value)
{
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

inline QByteArray le(int width, std::uint32_t value)
{
    QByteArray bytes(width, '\0');
    putLe(bytes, 0, width, value);
    return bytes;
}

} // namespace ziptest
