/*
 * Builds a canonical Huffman decoder from code lengths: codes are numbered length by length, and
 * those of up to ten bits also go into a table indexed by the next ten input bits. Longer codes
 * are left to decodeSlow().
 */
#include "formats/rar/unpack20_huffman.h"

#include "formats/error.h"

namespace formats::rar {

void Unpack20Huffman::build(const std::uint8_t* lengths, std::size_t count)
{
    count_.fill(0);
    for (std::size_t i = 0; i < count; ++i) {
        ++count_[lengths[i] & 0x0F];
    }
    count_[0] = 0;

    std::uint32_t code = 0;
    std::uint32_t index = 0;
    for (unsigned len = 1; len < 16; ++len) {
        code = (code + count_[len - 1]) << 1;
        first_[len] = code;
        offset_[len] = index;
        index += count_[len];
        // Three codes of length 1 fail, as 3 > 2. Incomplete sets pass.
        if (code + count_[len] > (1u << len)) {
            throw Error("compressed data is damaged: invalid Huffman table");
        }
    }

    symbols_.assign(index, 0);
    std::array<std::uint32_t, 16> next = offset_;
    for (std::size_t i = 0; i < count; ++i) {
        if (const unsigned len = lengths[i] & 0x0F; len != 0) {
            symbols_[next[len]++] = static_cast<std::uint16_t>(i);
        }
    }

    quick_.fill(kSlow);
    for (unsigned len = 1; len <= kQuickBits; ++len) {
        for (std::uint32_t k = 0; k < count_[len]; ++k) {
            const std::uint32_t c = first_[len] + k;
            // A short code owns all ten-bit values it begins: binary 10 fills entries 512 to 767.
            const std::uint32_t from = c << (kQuickBits - len);
            const std::uint32_t to = (c + 1) << (kQuickBits - len);
            const auto entry = static_cast<std::uint16_t>(symbols_[offset_[len] + k] | (len << 12));
            for (std::uint32_t q = from; q < to; ++q) {
                quick_[q] = entry;
            }
        }
    }
}

unsigned Unpack20Huffman::decodeSlow(OldBitReader& in, std::uint32_t bits) const
{
    for (unsigned len = kQuickBits + 1; len < 16; ++len) {
        const std::uint32_t c = bits >> (16 - len);
        // No lower check is needed: smaller values belong to shorter codes, already matched by the
        // quick table or an earlier turn.
        if (c < first_[len] + count_[len]) {
            in.skip(len);
            return symbols_[offset_[len] + c - first_[len]];
        }
    }
    throw Error("compressed data is damaged: invalid Huffman code");
}

} // namespace formats::rar
