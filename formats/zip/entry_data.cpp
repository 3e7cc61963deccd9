/*
 * Serves one byte range of the archive in pieces. Each read is cut to what is left and then either
 * filled completely or ended by an error.
 */
#include "formats/zip/entry_data.h"

#include "formats/error.h"

#include <algorithm>

namespace formats::zip {

EntryData::EntryData(storage::InputStream& stream, std::uint64_t offset, std::uint64_t size)
    : stream_(stream), next_(offset), left_(size)
{
}

std::size_t EntryData::read(unsigned char* out, std::size_t size)
{
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    if (want == 0) {
        return 0;
    }
    // Seeking each time keeps the source right whoever else moved the stream.
    stream_.seek(next_);
    std::size_t got = 0;
    while (got < want) {
        const std::size_t n = stream_.read(out + got, want - got);
        if (n == 0) {
            throw Error("the archive ends inside the entry's data");
        }
        got += n;
    }
    // Moved only after everything has arrived, so a failed read leaves the position unchanged.
    next_ += got;
    left_ -= got;
    return got;
}

} // namespace formats::zip
