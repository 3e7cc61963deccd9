#pragma once

// Lookup tables for the canonical Huffman codes of Deflate and Deflate64: a
// primary table indexed by the next `primaryBits` input bits (least
// significant first) and, for longer codes, small second-level tables.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats::zip::deflate64 {

// An entry packs what one lookup needs into 32 bits: bits 0-4 the input bits
// it consumes, bits 5-7 its kind, bits 8-12 the extra bits that follow (for a
// link, the index bits of its second-level table), bits 16-31 its value (a
// literal byte, a base length or distance, or a link's table offset).
enum EntryKind : std::uint32_t { kLiteral = 0, kBase = 1, kEnd = 2, kLink = 3, kInvalid = 4 };

constexpr std::uint32_t makeEntry(std::uint32_t bits, std::uint32_t kind, std::uint32_t extra, std::uint32_t value)
{
    return bits | kind << 5 | extra << 8 | value << 16;
}
constexpr unsigned entryBits(std::uint32_t entry) { return entry & 31; }
constexpr std::uint32_t entryKind(std::uint32_t entry) { return (entry >> 5) & 7; }
constexpr unsigned entryExtra(std::uint32_t entry) { return (entry >> 8) & 31; }
constexpr std::uint32_t entryValue(std::uint32_t entry) { return entry >> 16; }

// What one symbol of an alphabet stands for: an entry without its bit count.
using SymbolMeaning = std::uint32_t;

class HuffmanTable {
public:
    // Builds the table from one code length per symbol (0: unused). Throws
    // formats::Error naming `alphabet` for an over-subscribed set and for an
    // incomplete one, except a single code of length 1 and, with allowEmpty,
    // no code at all (then every lookup finds an invalid entry).
    void build(const std::uint8_t* lengths, std::size_t count, const SymbolMeaning* meanings, unsigned primaryBits,
               bool allowEmpty, const char* alphabet);

    const std::uint32_t* entries() const { return entries_.data(); }
    unsigned primaryBits() const { return primaryBits_; }
    std::uint64_t primaryMask() const { return (std::uint64_t(1) << primaryBits_) - 1; }

private:
    std::vector<std::uint32_t> entries_;
    unsigned primaryBits_ = 0;
};

} // namespace formats::zip::deflate64
