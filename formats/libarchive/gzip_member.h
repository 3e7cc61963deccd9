#pragma once

#include "platform/storage/streams.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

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

// The original file name stored in the gzip header at byte `base`, as bytes;
// empty when there is none.
QByteArray gzipHeaderName(storage::InputStream& stream, std::uint64_t base);

// The length of what the gzip members from byte `base` hold, when every
// member is intact (zlib checks each trailer); none when they are not.
std::optional<std::uint64_t> gzipContentLength(storage::InputStream& stream, std::uint64_t base);

// An intact gzip file (one member or several) that holds no data.
bool isEmptyGzip(storage::InputStream& stream, std::uint64_t base);

// The uncompressed size of a gzip file: its trailer's length where that can
// be the whole content (one member at the end of the file), else what the
// members hold; 0 when neither can be told.
std::int64_t gzipDeclaredSize(storage::InputStream& stream, std::uint64_t base);

} // namespace formats::libarchive
