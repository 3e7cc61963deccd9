#pragma once

#include "streams.h"

#include <cstdint>
#include <functional>

namespace storage {

// The read and write part of copyRange: appends `size` bytes of `from`, from
// its current position, to `to`, reporting `copiedBefore` plus the running
// count. A thread of its own reads (and sums the CRC) while this one writes;
// both are done when it returns, also when it throws. `crc` is the running
// CRC-32 to go on from.
void copyReadingAhead(InputStream& from, std::uint64_t size, OutputStream& to, std::uint64_t copiedBefore,
                      const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc);

// What is not worth a thread: smaller copies read and write in turn.
constexpr std::uint64_t kReadAheadFrom = 1 << 20;

} // namespace storage
