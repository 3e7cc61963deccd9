#pragma once

#include <cstddef>

namespace formats::zip {

// A pull source of bytes, the links of an entry's read chain (raw data,
// decryption, decompression). read() fills up to `size` bytes and returns 0
// only at the end; damage and a source cut short throw formats::Error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(unsigned char* out, std::size_t size) = 0;
};

} // namespace formats::zip
