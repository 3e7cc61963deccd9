#pragma once

// Reading the little-endian fields of ZIP records.

#include "formats/rar/stream_io.h"
#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>

namespace formats::zip {

inline std::uint64_t le(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// False when the stream ends before `size` bytes.
inline bool readAt(storage::InputStream& stream, std::uint64_t at, void* out, std::size_t size)
{
    return rar::readAt(stream, at, out, size) == size;
}

} // namespace formats::zip
