/*
 * Builds the symbol meanings of Deflate64's alphabets and, from them, the Huffman tables of the
 * fixed code. Both sets live in function-local statics, created on first use and shared read-only
 * afterwards; building the fixed tables calls the meaning accessors and so creates the alphabets
 * first.
 */
#include "formats/zip/deflate64_alphabets.h"

#include <algorithm>
#include <array>

namespace formats::zip::deflate64 {

namespace {

struct Alphabets {
    std::array<SymbolMeaning, 288> literal{};
    std::array<SymbolMeaning, 32> distance{};
    std::array<SymbolMeaning, 19> codeLength{};

    Alphabets()
    {
        for (std::uint32_t symbol = 0; symbol < 256; ++symbol) {
            literal[symbol] = makeEntry(0, kLiteral, 0, symbol);
        }
        literal[256] = makeEntry(0, kEnd, 0, 0);
        for (std::uint32_t i = 0; i < 28; ++i) {
            // From the ninth length symbol on, each group of four adds one extra bit. For i = 10
            // (symbol 267), extra is 10 / 4 - 1 = 1 and base is (6 << 1) + 3 = 15, so it covers
            // lengths 15 and 16.
            const std::uint32_t extra = i < 8 ? 0 : i / 4 - 1;
            const std::uint32_t base = i < 8 ? 3 + i : ((4 + (i & 3)) << extra) + 3;
            literal[257 + i] = makeEntry(0, kBase, extra, base);
        }
        literal[285] = makeEntry(0, kBase, 16, 3);
        literal[286] = literal[287] = makeEntry(0, kInvalid, 0, 0);
        for (std::uint32_t code = 0; code < 32; ++code) {
            // Here each pair of codes adds an extra bit. Code 5 has 1 extra bit and base 4 + 1 + 2
            // = 7, covering 7 and 8; code 31 has 14 and base 49153, reaching 65536.
            const std::uint32_t extra = code < 4 ? 0 : code / 2 - 1;
            const std::uint32_t base = code < 4 ? 1 + code : (2u << extra) + 1 + ((code & 1) << extra);
            distance[code] = makeEntry(0, kBase, extra, base);
        }
        for (std::uint32_t symbol = 0; symbol < 19; ++symbol) {
            codeLength[symbol] = makeEntry(0, kLiteral, 0, symbol);
        }
    }
};

const Alphabets& alphabets()
{
    static const Alphabets instance;
    return instance;
}

struct FixedTables {
    HuffmanTable literal;
    HuffmanTable distance;

    FixedTables()
    {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        literal.build(lengths.data(), lengths.size(), literalMeanings(), kLiteralBits, false, "literal/length");
        // The array is reused for the 32 distance codes, so the literal table has to be built
        // before this.
        std::fill(lengths.begin(), lengths.begin() + 32, 5);
        distance.build(lengths.data(), 32, distanceMeanings(), kDistanceBits, false, "distance");
    }
};

const FixedTables& fixedTables()
{
    static const FixedTables instance;
    return instance;
}

} // namespace

const SymbolMeaning* literalMeanings()
{
    return alphabets().literal.data();
}

const SymbolMeaning* distanceMeanings()
{
    return alphabets().distance.data();
}

const SymbolMeaning* codeLengthMeanings()
{
    return alphabets().codeLength.data();
}

const HuffmanTable& fixedLiteralTable()
{
    return fixedTables().literal;
}

const HuffmanTable& fixedDistanceTable()
{
    return fixedTables().distance;
}

} // namespace formats::zip::deflate64
