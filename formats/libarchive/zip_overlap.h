#pragma once

#include "platform/storage/streams.h"

#include <cstdint>

namespace formats::libarchive {

// Throws formats::Error when the central directory of a ZIP places the data of
// two entries over each other: the overlapping-entry bomb, where a few KiB of
// shared compressed data unpack into GiB. Says nothing about any other damage,
// which the reader reports itself. Leaves the stream's position as it was.
void checkZipEntriesApart(storage::InputStream& stream, std::uint64_t base);

} // namespace formats::libarchive
