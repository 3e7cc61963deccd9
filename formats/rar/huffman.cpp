/*
 * Builds the tables that turn the next 16 stream bits into a symbol, working with codes
 * left-aligned to 16 bits. Construction fills a per-length code limit, the symbols sorted by
 * length and a direct lookup for short codes. The inline decoder tries that lookup first and calls
 * the long search here only when the entry's length is 0.
 */
#include "formats/rar/huffman.h"

#include <algorithm>

namespace formats::rar {

void HuffmanTable::build(const std::uint8_t* lengths, std::size_t count)
{
    count_ = std::min(count, kMaxSymbols);
    std::array<std::uint32_t, kMaxLength + 1> perLength{};
    for (std::size_t i = 0; i < count_; ++i) {
        ++perLength[lengths[i] & 0x0F];
    }
    perLength[0] = 0;

    std::uint32_t upper = 0;
    limit_[0] = 0;
    first_[0] = 0;
    for (unsigned n = 1; n <= kMaxLength; ++n) {
        upper += perLength[n];
        // Lengths 1, 2, 2 give limits 0x8000 and 0x10000, with first positions 0 and 1.
        limit_[n] = upper << (16 - n);
        upper *= 2;
        first_[n] = first_[n - 1] + perLength[n - 1];
    }

    std::fill(symbols_.begin(), symbols_.begin() + static_cast<std::ptrdiff_t>(count_), std::uint16_t{0});
    std::array<std::uint32_t, kMaxLength + 1> next = first_;
    for (std::size_t i = 0; i < count_; ++i) {
        const unsigned n = lengths[i] & 0x0F;
        if (n != 0) {
            symbols_[next[n]++] = static_cast<std::uint16_t>(i);
        }
    }

    // Limits never decrease and field only grows, so length carries over between codes instead of
    // restarting.
    unsigned length = 1;
    for (std::uint32_t code = 0; code < quick_.size(); ++code) {
        const std::uint32_t field = code << (16 - kQuickBits);
        if (field >= limit_[kQuickBits]) {
            quick_[code] = Quick{0, 0};
            continue;
        }
        while (field >= limit_[length]) {
            ++length;
        }
        const std::uint32_t pos = first_[length] + ((field - limit_[length - 1]) >> (16 - length));
        quick_[code] = Quick{pos < count_ ? symbols_[pos] : std::uint16_t{0}, static_cast<std::uint8_t>(length)};
    }
}

unsigned HuffmanTable::decodeLong(std::uint32_t field, unsigned& length) const
{
    length = kQuickBits + 1;
    while (length < kMaxLength && field >= limit_[length]) {
        ++length;
    }
    std::uint32_t pos = first_[length] + ((field - limit_[length - 1]) >> (16 - length));
    if (pos >= count_) {
        pos = 0;
    }
    return symbols_[pos];
}

} // namespace formats::rar
