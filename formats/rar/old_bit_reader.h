#pragma once

// Bit input for the RAR 1.5 and 2.0 decompressors: bits are taken from the
// high end of each byte. Reading ahead of the data yields zero bits, but
// consuming bits past the end throws, so a truncated stream cannot keep a
// decoder going.

#include "formats/rar/decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats::rar {

class OldBitReader {
public:
    explicit OldBitReader(PackedInput& input);

    // The next 16 bits without consuming them.
    std::uint32_t peek16() const
    {
        const std::uint32_t v = (std::uint32_t{buffer_[pos_]} << 16) | (std::uint32_t{buffer_[pos_ + 1]} << 8)
                                | buffer_[pos_ + 2];
        return (v >> (8 - bit_)) & 0xFFFF;
    }

    // Consumes count (at most 16) bits.
    void skip(unsigned count)
    {
        bit_ += count;
        pos_ += bit_ >> 3;
        bit_ &= 7;
        if (pos_ + kLookahead > size_) {
            refill();
        }
    }

    // Reads count (1 to 16) bits.
    std::uint32_t read(unsigned count)
    {
        const std::uint32_t v = peek16() >> (16 - count);
        skip(count);
        return v;
    }

    // True when at least count (at most 16) whole bytes of real data lie at or
    // after the byte holding the next bit.
    bool hasBytes(std::size_t count)
    {
        if (pos_ + count > size_ && !end_) {
            refill();
        }
        return pos_ + count <= size_;
    }

private:
    static constexpr std::size_t kLookahead = 4;
    static constexpr std::size_t kGuard = 8;

    void refill();

    PackedInput& input_;
    std::vector<std::uint8_t> buffer_;
    std::size_t size_ = 0; // valid bytes in buffer_
    std::size_t pos_ = 0;  // byte of the next bit
    unsigned bit_ = 0;     // bits of buffer_[pos_] already consumed
    bool end_ = false;     // the input has no more bytes
};

} // namespace formats::rar
