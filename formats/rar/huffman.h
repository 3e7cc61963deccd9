#pragma once

// A canonical Huffman decoding table as the RAR 2.0 and 2.9-4.x formats use it:
// code lengths 0..15 (0 = unused), shorter codes first, equal lengths in symbol
// order. Nothing in it is specific to one unpack version, so every RAR
// decompressor that reads code-length tables can share it.
//
// Damaged tables (over-subscribed or incomplete) are not refused: a bit pattern
// without a code decodes the way RAR's own decoder does (the longest length is
// consumed and the position falls back to the first symbol), so a decoder built
// on this table never stalls and damaged data only shows as wrong output.

#include <array>
#include <cstddef>
#include <cstdint>

namespace formats::rar {

class HuffmanTable {
public:
    static constexpr std::size_t kMaxSymbols = 512;
    static constexpr unsigned kMaxLength = 15;
    static constexpr unsigned kQuickBits = 10;

    // lengths[i] & 0x0F is the code length of symbol i; count <= kMaxSymbols.
    void build(const std::uint8_t* lengths, std::size_t count);

    // Bits must offer peek16() (the next 16 bits, first bit highest) with at
    // least 16 valid bits, and skip(n).
    template <class Bits>
    unsigned decode(Bits& bits) const
    {
        const std::uint32_t field = bits.peek16();
        const Quick q = quick_[field >> (16 - kQuickBits)];
        if (q.length != 0) {
            bits.skip(q.length);
            return q.symbol;
        }
        unsigned length = 0;
        const unsigned symbol = decodeLong(field, length);
        bits.skip(length);
        return symbol;
    }

private:
    struct Quick {
        std::uint16_t symbol;
        std::uint8_t length; // 0: longer than kQuickBits
    };

    unsigned decodeLong(std::uint32_t field, unsigned& length) const;

    // limit_[n]: first left-aligned 16-bit value past the codes of length <= n.
    std::array<std::uint32_t, kMaxLength + 1> limit_{};
    // first_[n]: index in symbols_ of the first code of length n.
    std::array<std::uint32_t, kMaxLength + 1> first_{};
    std::array<std::uint16_t, kMaxSymbols> symbols_{};
    std::size_t count_ = 0;
    std::array<Quick, std::size_t{1} << kQuickBits> quick_{};
};

} // namespace formats::rar
