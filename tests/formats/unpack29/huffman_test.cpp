// The canonical Huffman table against codes assigned the canonical way, with
// code lengths up to 15 bits so both the quick table and the long path decode.

#include "formats/rar/huffman.h"
#include "stream_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using formats::rar::HuffmanTable;
using unpack29test::BitWriter;

namespace {

struct Code {
    std::uint32_t bits;
    unsigned length;
};

// Shorter codes first, equal lengths in symbol order, counting upwards.
std::vector<Code> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::vector<Code> codes(lengths.size(), Code{0, 0});
    std::uint32_t next = 0;
    for (unsigned length = 1; length <= 15; ++length) {
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            if (lengths[s] == length) {
                codes[s] = Code{next++, length};
            }
        }
        next <<= 1;
    }
    return codes;
}

struct Peek {
    const QByteArray& data;
    std::uint64_t at = 0;
    std::uint32_t peek16() const
    {
        std::uint32_t v = 0;
        for (unsigned i = 0; i < 16; ++i) {
            const std::uint64_t bit = at + i;
            const auto byte = bit / 8 < static_cast<std::uint64_t>(data.size()) ? static_cast<std::uint8_t>(data[static_cast<qsizetype>(bit / 8)]) : 0;
            v = (v << 1) | ((byte >> (7 - bit % 8)) & 1);
        }
        return v;
    }
    void skip(unsigned n) { at += n; }
};

// A complete code with one code of every length 1..14 and two of 15 bits.
std::vector<std::uint8_t> skewedLengths()
{
    std::vector<std::uint8_t> lengths(299, 0);
    unsigned s = 0;
    for (unsigned length = 1; length < 15; ++length) {
        lengths[s++ * 20] = static_cast<std::uint8_t>(length);
    }
    lengths[281] = 15;
    lengths[298] = 15;
    return lengths;
}

TEST(HuffmanTable, DecodesCanonicalCodesShortAndLong)
{
    for (const auto& lengths : {skewedLengths(), std::vector<std::uint8_t>(256, 8),
                                [] {
                                    // An incomplete code with 12- and 13-bit codes.
                                    std::vector<std::uint8_t> l(300, 0);
                                    for (int i = 0; i < 2; ++i) l[i] = 2;
                                    for (int i = 2; i < 14; ++i) l[i] = 6;
                                    for (int i = 14; i < 78; ++i) l[i] = 8;
                                    for (int i = 78; i < 270; ++i) l[i] = 12;
                                    for (int i = 270; i < 300; ++i) l[i] = 13;
                                    return l;
                                }()}) {
        HuffmanTable table;
        table.build(lengths.data(), lengths.size());
        const std::vector<Code> codes = canonicalCodes(lengths);
        std::vector<unsigned> used;
        for (unsigned s = 0; s < lengths.size(); ++s) {
            if (lengths[s] != 0) {
                used.push_back(s);
            }
        }
        std::mt19937 random(3);
        std::vector<unsigned> message;
        BitWriter writer;
        for (int i = 0; i < 5000; ++i) {
            const unsigned s = used[random() % used.size()];
            message.push_back(s);
            writer.put(codes[s].bits, codes[s].length);
        }
        const QByteArray data = writer.bytes();
        Peek bits{data};
        for (const unsigned expected : message) {
            const std::uint64_t before = bits.at;
            ASSERT_EQ(table.decode(bits), expected);
            ASSERT_EQ(bits.at - before, codes[expected].length);
        }
    }
}

TEST(HuffmanTable, BitsWithoutACodeStillMoveOn)
{
    // One symbol with a 1-bit code: "1" has no code. RAR's decoder takes it as
    // the first symbol with the longest length; it must never consume nothing.
    std::vector<std::uint8_t> lengths(20, 0);
    lengths[7] = 1;
    HuffmanTable table;
    table.build(lengths.data(), lengths.size());
    const QByteArray data("\x7F\xFF\xFF", 3);
    Peek bits{data};
    EXPECT_EQ(table.decode(bits), 7u);
    EXPECT_EQ(bits.at, 1u);
    EXPECT_EQ(table.decode(bits), 7u);
    EXPECT_EQ(bits.at, 16u);

    std::vector<std::uint8_t> none(20, 0);
    table.build(none.data(), none.size());
    Peek empty{data};
    EXPECT_LT(table.decode(empty), 20u);
    EXPECT_GT(empty.at, 0u);
}

} // namespace
