#pragma once

#include "platform/storage/streams.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace formats::libarchive {

// What libarchive reported for a TAR member: its name (either form it gives)
// and its size.
struct TarMember {
    QByteArray name;
    QByteArray utf8Name;
    std::int64_t size = 0;
};

// Where a plain regular TAR member's data starts in the stream, found by
// walking the 512-byte headers from `headerOffset`, the first one libarchive
// read for it (for a long name, a pax or GNU extension header). Every header
// on the way must pass its checksum and the member's own header must be a
// regular file whose name and size (after the pax and GNU long-name headers)
// are the member's. Anything else, a sparse member among them, gives none:
// its data is for libarchive to read.
std::optional<std::uint64_t> tarDataOffset(storage::InputStream& stream, std::uint64_t headerOffset,
                                           const TarMember& member);

} // namespace formats::libarchive
