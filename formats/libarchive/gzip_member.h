#pragma once

#include "platform/storage/streams.h"

#include <cstdint>

namespace formats::libarchive {

// libarchive's gzip filter ignores the CRC-32 and length in a member's
// trailer, so damaged data can come out silently. This keeps the CRC-32 and
// length of what was written and compares them with the file.
class GzipCheck {
public:
    void add(const void* data, std::size_t size);

    // Throws formats::Error when the file (from byte `base`) does not carry
    // what was written. One member is checked against the file's last eight
    // bytes; anything else (several members, trailing bytes) costs one more
    // decompression pass, in which zlib checks every member's trailer.
    void verify(storage::InputStream& stream, std::uint64_t base) const;

private:
    bool trailerMatches(storage::InputStream& stream, std::uint64_t base) const;
    bool membersMatch(storage::InputStream& stream, std::uint64_t base) const;

    std::uint32_t crc_ = 0;
    std::uint64_t length_ = 0;
};

// True when the gzip header at byte `base` carries the original file name
// (gzip without -n); libarchive calls a member without one "data".
bool gzipHeaderHasName(storage::InputStream& stream, std::uint64_t base);

} // namespace formats::libarchive
