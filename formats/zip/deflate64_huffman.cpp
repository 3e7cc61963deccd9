/*
 * Turns a list of code lengths into a lookup table that decodes a symbol in one or two steps.
 * build() first checks that the lengths form a usable code, then assigns the codes, reserves a
 * second-level table behind each primary slot that longer codes share, and fills in the entries
 * last, because they need the final table offsets. A failed check throws before the old entries
 * are replaced, though primaryBits_ has already changed.
 */
#include "formats/zip/deflate64_huffman.h"

#include "formats/error.h"

#include <algorithm>
#include <array>
#include <string>

namespace formats::zip::deflate64 {

namespace {

constexpr unsigned kMaxCodeBits = 15;
constexpr std::uint32_t kInvalidEntry = makeEntry(1, kInvalid, 0, 0);

// Mirrors the low `length` bits: the three-bit code 110 becomes 011.
std::uint32_t reverseBits(std::uint32_t code, unsigned length)
{
    std::uint32_t reversed = 0;
    for (unsigned i = 0; i < length; ++i) {
        reversed = reversed << 1 | (code & 1);
        code >>= 1;
    }
    return reversed;
}

[[noreturn]] void damaged(const char* alphabet, const char* what)
{
    throw Error(std::string("Deflate64 data is damaged: the ") + alphabet + " code is " + what);
}

} // namespace

// The fixed arrays below set the limits: at most 320 symbols, lengths up to 15 and primaryBits up
// to 10.
void HuffmanTable::build(const std::uint8_t* lengths, std::size_t count, const SymbolMeaning* meanings,
                         unsigned primaryBits, bool allowEmpty, const char* alphabet)
{
    primaryBits_ = primaryBits;
    const std::uint32_t primarySize = std::uint32_t(1) << primaryBits;

    std::array<std::uint32_t, kMaxCodeBits + 1> lengthCount{};
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
        ++lengthCount[lengths[symbol]];
    }
    lengthCount[0] = 0;
    std::int64_t left = 1;
    std::uint32_t used = 0;
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        // Counts the codes still free at this length. Lengths 2, 1, 3, 3 give 1, 1, 0: a complete
        // code; below zero, more codes are asked for than exist.
        left = left * 2 - lengthCount[length];
        if (left < 0) {
            damaged(alphabet, "over-subscribed");
        }
        used += lengthCount[length];
    }
    if (used == 0 && !allowEmpty) {
        damaged(alphabet, "empty");
    }
    if (used > 0 && left > 0 && !(used == 1 && lengthCount[1] == 1)) {
        damaged(alphabet, "incomplete");
    }

    // Canonical codes, bit-reversed because the stream sends them most
    // significant bit first while we read least significant first.
    std::array<std::uint32_t, kMaxCodeBits + 2> nextCode{};
    for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
        // For lengths 2, 1, 3, 3 the first codes are 0, 10 and 110 for one, two and three bits.
        nextCode[length + 1] = (nextCode[length] + lengthCount[length]) << 1;
    }
    std::array<std::uint32_t, 320> codes{};
    std::array<std::uint8_t, 1024> longest{};  // per primary index: the longest code behind it
    for (std::size_t symbol = 0; symbol < count; ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        codes[symbol] = reverseBits(nextCode[length]++, length);
        if (length > primaryBits) {
            auto& slot = longest[codes[symbol] & (primarySize - 1)];
            slot = std::max<std::uint8_t>(slot, std::uint8_t(length));
        }
    }

    entries_.assign(primarySize, kInvalidEntry);
    for (std::uint32_t index = 0; index < primarySize; ++index) {
        if (longest[index] > 0) {
            const unsigned subBits = longest[index] - primaryBits;
            // The offset is the size before the resize, so it points at the new table's first
            // entry.
            entries_[index] = makeEntry(primaryBits, kLink, subBits, std::uint32_t(entries_.size()));
            entries_.resize(entries_.size() + (std::size_t(1) << subBits), kInvalidEntry);
        }
    }

    for (std::size_t symbol = 0; symbol < count; ++symbol) {
        const unsigned length = lengths[symbol];
        if (length == 0) {
            continue;
        }
        if (length <= primaryBits) {
            const std::uint32_t entry = meanings[symbol] | length;
            // The bits above a short code belong to whatever follows, so each of their values
            // needs the entry: with three primary bits, reversed code 01 fills slots 1 and 5.
            for (std::uint32_t index = codes[symbol]; index < primarySize; index += std::uint32_t(1) << length) {
                entries_[index] = entry;
            }
        } else {
            const std::uint32_t link = entries_[codes[symbol] & (primarySize - 1)];
            const std::uint32_t base = entryValue(link);
            const std::uint32_t subSize = std::uint32_t(1) << entryExtra(link);
            // The link already accounts for the primary bits, so only the remainder is counted
            // here.
            const std::uint32_t entry = meanings[symbol] | (length - primaryBits);
            for (std::uint32_t index = codes[symbol] >> primaryBits; index < subSize;
                 index += std::uint32_t(1) << (length - primaryBits)) {
                entries_[base + index] = entry;
            }
        }
    }
}

} // namespace formats::zip::deflate64
