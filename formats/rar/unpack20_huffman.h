#pragma once

// A canonical Huffman code of RAR 2.0 (code lengths 1 to 15, shorter codes
// first, equal lengths in symbol order), decoded from an OldBitReader.

#include "formats/rar/old_bit_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats::rar {

class Unpack20Huffman {
public:
    // lengths: one per symbol, 0 for an unused symbol. Throws formats::Error
    // when the lengths describe more codes than fit.
    void build(const std::uint8_t* lengths, std::size_t count);

    // Throws formats::Error for a code the table does not define.
    unsigned decode(OldBitReader& in) const
    {
        const std::uint32_t bits = in.peek16();
        const std::uint16_t quick = quick_[bits >> (16 - kQuickBits)];
        if (quick != kSlow) {
            in.skip(quick >> 12);
            return quick & 0x0FFF;
        }
        return decodeSlow(in, bits);
    }

private:
    static constexpr unsigned kQuickBits = 10;
    static constexpr std::uint16_t kSlow = 0xFFFF;

    unsigned decodeSlow(OldBitReader& in, std::uint32_t bits) const;

    // symbol | length << 12 for codes of up to kQuickBits bits
    std::array<std::uint16_t, 1u << kQuickBits> quick_{};
    std::array<std::uint32_t, 16> first_{};  // first code of each length
    std::array<std::uint32_t, 16> count_{};  // codes of each length
    std::array<std::uint32_t, 16> offset_{}; // index in symbols_ of the first code of each length
    std::vector<std::uint16_t> symbols_;      // symbols ordered by code
};

} // namespace formats::rar
