#pragma once

#include "streams.h"

#include <cstdint>
#include <functional>

namespace storage {

// Appends `size` bytes of `from`, starting at `offset`, to `to`, calling
// `progress` with the running count after each piece. Leaves `from` at an
// unspecified position. Throws storage::Error when `from` ends early or a
// write fails. With `crc` given, it receives the CRC-32 (the ZIP and gzip
// polynomial) of the copied bytes.
void copyRange(InputStream& from, std::uint64_t offset, std::uint64_t size, OutputStream& to,
               const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc = nullptr);

} // namespace storage
