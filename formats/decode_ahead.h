#pragma once

#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace formats {

// Reads an entry's content from `read` in blocks of `kDecodeBlock` bytes
// until it returns 0, writes each block to `out` and reports the running
// count after it. From `kDecodeAheadFrom` declared bytes on, a thread of its
// own calls `read` (decoding the next blocks) while this one writes, so
// `read` must not share state with `out` or `written`. Either way the calls
// to `read`, the writes and the counts are the same: what `read` throws
// comes out after the blocks it returned before were written. The thread is
// done when this returns or throws.
//
// A file about to take that many bytes has them reserved first (ext4 then
// writes a fifth faster), though never more than `encodedSize` bytes could
// decode to in Deflate: a declared size may lie. What is not written is given
// back when the file is closed.
void copyDecoded(const std::function<std::size_t(unsigned char* out, std::size_t size)>& read,
                 std::uint64_t declaredSize, std::uint64_t encodedSize, storage::OutputStream& out,
                 const std::function<void(std::int64_t written)>& written);

// The block keeps the progress counts coming as often as libarchive's did.
constexpr std::size_t kDecodeBlock = 64 * 1024;
// Below this a thread costs more than it saves.
constexpr std::uint64_t kDecodeAheadFrom = 4 << 20;
// Deflate's largest expansion: 258 bytes from every 2 bits, give or take.
constexpr std::uint64_t kMostDeflateExpansion = 1032;

} // namespace formats
