#pragma once

#include "formats/zip/byte_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzing {

// The fuzzer's bytes as a decoder's input, handed over at most `piece` bytes
// per read, so that a decoder is made to resume wherever a read can end.
class PieceSource final : public formats::zip::ByteSource {
public:
    PieceSource(const std::uint8_t* data, std::size_t size, std::size_t piece) : data_(data), left_(size), piece_(piece)
    {
    }
    std::size_t read(unsigned char* out, std::size_t size) override
    {
        const std::size_t count = std::min({size, left_, piece_});
        std::memcpy(out, data_, count);
        data_ += count;
        left_ -= count;
        return count;
    }

private:
    const std::uint8_t* data_;
    std::size_t left_;
    std::size_t piece_;
};

} // namespace fuzzing
