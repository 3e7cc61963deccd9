/*
 * Fills a buffer from a given stream offset, repeating short reads until it is full or a read
 * returns nothing.
 */
#include "formats/rar/stream_io.h"

namespace formats::rar {

std::size_t readAt(storage::InputStream& stream, std::uint64_t offset, void* buffer, std::size_t size)
{
    stream.seek(offset);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t n = stream.read(out + done, size - done);
        if (n == 0) {
            break;
        }
        done += n;
    }
    return done;
}

} // namespace formats::rar
