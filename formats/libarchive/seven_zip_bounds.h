#pragma once

#include "platform/storage/streams.h"

#include <cstdint>

namespace formats::libarchive {

// Throws formats::Error when a 7z signature header places the archive's header
// beyond the end of the stream. libarchive would first allocate the declared
// header size, which a damaged file of a few hundred bytes can set to many GiB.
// Leaves the stream's position as it was.
void checkSevenZipBounds(storage::InputStream& stream, std::uint64_t base);

} // namespace formats::libarchive
