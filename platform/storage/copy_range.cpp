#include "copy_range.h"

#include "error.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace storage {

void copyRange(InputStream& from, std::uint64_t offset, std::uint64_t size, OutputStream& to,
               const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc)
{
    constexpr std::size_t kPiece = 64 * 1024;
    const auto buffer = std::make_unique<unsigned char[]>(kPiece);
    from.seek(offset);
    std::uint64_t copied = 0;
    uLong sum = crc32(0, nullptr, 0);
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - copied));
        const std::size_t n = from.read(buffer.get(), want);
        if (n == 0) {
            throw Error("the data ends before its recorded size");
        }
        to.write(buffer.get(), n);
        if (crc) {
            sum = crc32(sum, buffer.get(), static_cast<uInt>(n));
        }
        copied += n;
        if (progress) {
            progress(copied);
        }
    }
    if (crc) {
        *crc = static_cast<std::uint32_t>(sum);
    }
}

} // namespace storage
