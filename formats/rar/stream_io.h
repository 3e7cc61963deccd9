#pragma once

#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>

namespace formats::rar {

// Reads up to size bytes at offset; fewer only at the end of the stream.
std::size_t readAt(storage::InputStream& stream, std::uint64_t offset, void* buffer, std::size_t size);

} // namespace formats::rar
