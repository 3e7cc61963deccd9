#pragma once

#include "formats/error.h"
#include "formats/zip/byte_source.h"

#include <cstddef>

namespace formats::zip {

// Fills `size` bytes from `in`, which may hand them over in pieces; a source
// that ends first throws `cutShort`.
inline void readExactly(ByteSource& in, unsigned char* out, std::size_t size, const char* cutShort)
{
    while (size > 0) {
        const std::size_t got = in.read(out, size);
        if (got == 0) {
            throw Error(cutShort);
        }
        out += got;
        size -= got;
    }
}

} // namespace formats::zip
