/*
 * Builds Deflate64 streams bit by bit, including ones no decoder should accept. A begin call
 * writes a block header and sets the literal and distance codes that literal(), match(),
 * rawLengthCode() and endBlock() then use, so it has to come first; stored() writes a whole block
 * by itself. Alongside the bits, stored(), literal() and match() append to expected_ what a
 * decoder should produce. Code lengths are not checked for being complete, which lets tests write
 * broken headers.
 */
#include "deflate64_stream_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ziptest {

namespace {

// Length symbols 257..285 and distance codes 0..31 as Deflate64 defines them.
struct CodeRange {
    // A code stands for the values base to base + 2^extra - 1.
    unsigned base;
    unsigned extra;
};

std::vector<CodeRange> lengthRanges()
{
    std::vector<CodeRange> codes;
    const unsigned extras[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    unsigned base = 3;
    for (unsigned extra : extras) {
        codes.push_back({base, extra});
        base += 1u << extra;
    }
    // Code 285 covers 3 to 65,538 here, overlapping the codes before it, which end at 258. As
    // findCode() takes the first fit, it is picked only from 259 on unless match() is told
    // otherwise.
    codes.push_back({3, 16});
    return codes;
}

std::vector<CodeRange> distanceRanges()
{
    std::vector<CodeRange> codes;
    unsigned base = 1;
    for (unsigned code = 0; code < 32; ++code) {
        // The first four codes need their own case: code / 2 - 1 would wrap for 0 and 1.
        const unsigned extra = code < 4 ? 0 : code / 2 - 1;
        codes.push_back({base, extra});
        base += 1u << extra;
    }
    return codes;
}

// The first code whose range holds `value`.
unsigned findCode(const std::vector<CodeRange>& codes, unsigned value)
{
    for (unsigned i = 0; i < codes.size(); ++i) {
        // The first test keeps the unsigned subtraction from wrapping.
        if (value >= codes[i].base && value - codes[i].base < (1u << codes[i].extra)) {
            return i;
        }
    }
    ADD_FAILURE() << "no code for " << value;
    return 0;
}

std::vector<std::uint8_t> fixedLiteralLengths()
{
    // All 288 symbols get a code, also 286 and 287, so rawLengthCode() can send them in a fixed
    // block.
    std::vector<std::uint8_t> lengths(288, 8);
    std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
    std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
    return lengths;
}

// A complete code length code: 13 codes of 4 bits and 6 of 5.
std::vector<std::uint8_t> codeLengthLengths()
{
    // 13/16 + 6/32 = 1, and no symbol is left without a code, so beginDynamic() can send whatever
    // lengths it is given.
    std::vector<std::uint8_t> lengths(19, 4);
    std::fill(lengths.begin() + 13, lengths.end(), 5);
    return lengths;
}

} // namespace

std::vector<std::uint8_t> completeLengths(std::size_t count, const std::vector<unsigned>& symbols)
{
    std::vector<std::uint8_t> lengths(count, 0);
    const std::size_t n = symbols.size();
    unsigned bits = 0;
    while ((std::size_t(1) << bits) < n) {
        ++bits;
    }
    // 2^bits - n codes one bit shorter fill the space the missing ones leave.
    const std::size_t shorter = (std::size_t(1) << bits) - n;
    for (std::size_t i = 0; i < n; ++i) {
        // Three symbols need 2 bits with one code to spare, giving lengths 1, 2, 2. A single
        // symbol would come out as 0 bits, meaning unused, so it gets 1 and half the code stays
        // free.
        lengths[symbols[i]] = std::uint8_t(n == 1 ? 1 : i < shorter ? bits - 1 : bits);
    }
    return lengths;
}

// Codes of one length are numbered in symbol order, and each length starts after the shorter ones:
// lengths 1, 2, 2 give 0, 10, 11. Lengths must not exceed 15.
std::vector<StreamWriter::Code> StreamWriter::canonical(const std::vector<std::uint8_t>& lengths)
{
    std::vector<unsigned> count(16, 0);
    for (auto length : lengths) {
        ++count[length];
    }
    count[0] = 0;
    std::vector<std::uint32_t> next(17, 0);
    for (unsigned length = 1; length <= 15; ++length) {
        next[length + 1] = (next[length] + count[length]) << 1;
    }
    std::vector<Code> codes(lengths.size());
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
        if (lengths[symbol] > 0) {
            codes[symbol] = {next[lengths[symbol]]++, lengths[symbol]};
        }
    }
    return codes;
}

void StreamWriter::bits(std::uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (bitPos_ % 8 == 0) {
            out_.push_back(0);
        }
        // Fills each byte from its lowest bit; the rest of a new byte stays zero.
        out_.back() |= ((value >> i) & 1) << (bitPos_ % 8);
        ++bitPos_;
    }
}

void StreamWriter::huffman(const Code& code)
{
    EXPECT_GT(code.length, 0u) << "a symbol without a code";
    // Huffman codes go out highest bit first, unlike the other fields, hence one bit per call.
    for (unsigned i = code.length; i-- > 0;) {
        bits((code.bits >> i) & 1, 1);
    }
}

void StreamWriter::alignToByte()
{
    // Only the position moves, for instance from 3 to 8; the skipped bits are already zero and
    // bits() adds the next byte.
    bitPos_ = (bitPos_ + 7) / 8 * 8;
}

void StreamWriter::stored(const QByteArray& bytes, bool final)
{
    bits(final ? 1 : 0, 1);
    bits(0, 2);
    alignToByte();
    // The field has 16 bits, so a block holds at most 65,535 bytes.
    bits(std::uint32_t(bytes.size()), 16);
    bits(~std::uint32_t(bytes.size()) & 0xFFFF, 16);
    for (char byte : bytes) {
        bits(static_cast<unsigned char>(byte), 8);
    }
    expected_ += bytes;
}

void StreamWriter::beginFixed(bool final)
{
    bits(final ? 1 : 0, 1);
    bits(1, 2);
    literalCodes_ = canonical(fixedLiteralLengths());
    distanceCodes_ = canonical(std::vector<std::uint8_t>(32, 5));
}

// Takes 257 to 288 literal and 1 to 32 distance lengths, as the 5-bit counts demand. If sent is
// given, it replaces the code lengths written to the header, while the counts and the codes used
// afterwards still come from the two lists.
void StreamWriter::beginDynamic(const std::vector<std::uint8_t>& literalLengths,
                                const std::vector<std::uint8_t>& distanceLengths, bool final,
                                const std::vector<CodeLengthSymbol>& sent)
{
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    static const unsigned extraBits[3] = {2, 3, 7};
    bits(final ? 1 : 0, 1);
    bits(2, 2);
    bits(std::uint32_t(literalLengths.size() - 257), 5);
    bits(std::uint32_t(distanceLengths.size() - 1), 5);
    bits(19 - 4, 4);
    const auto lengthLengths = codeLengthLengths();
    for (unsigned symbol : order) {
        bits(lengthLengths[symbol], 3);
    }
    const auto lengthCodes = canonical(lengthLengths);
    std::vector<CodeLengthSymbol> symbols = sent;
    if (symbols.empty()) {
        for (auto length : literalLengths) {
            // Lengths 0 to 15 are their own symbols, so no repeats are used here.
            symbols.push_back({length});
        }
        for (auto length : distanceLengths) {
            symbols.push_back({length});
        }
    }
    for (const auto& symbol : symbols) {
        huffman(lengthCodes[symbol.symbol]);
        if (symbol.symbol >= 16) {
            bits(symbol.extra, extraBits[symbol.symbol - 16]);
        }
    }
    literalCodes_ = canonical(literalLengths);
    distanceCodes_ = canonical(distanceLengths);
}

// Writes the bare code, without extra bits or a distance, and leaves expected_ alone. A symbol
// beyond the table makes at() throw.
void StreamWriter::rawLengthCode(unsigned symbol)
{
    huffman(literalCodes_.at(symbol));
}

void StreamWriter::literal(unsigned char byte)
{
    rawLengthCode(byte);
    expected_ += char(byte);
}

void StreamWriter::match(unsigned length, unsigned distance, bool viaCode285)
{
    static const auto lengths = lengthRanges();
    static const auto distances = distanceRanges();
    const unsigned lengthCode = viaCode285 ? 28 : findCode(lengths, length);
    rawLengthCode(257 + lengthCode);
    // Length 10 and distance 65,536 give symbol 264 without extra bits, then distance code 31 with
    // 16,383 in 14 bits.
    bits(length - lengths[lengthCode].base, lengths[lengthCode].extra);
    const unsigned distanceCode = findCode(distances, distance);
    huffman(distanceCodes_.at(distanceCode));
    bits(distance - distances[distanceCode].base, distances[distanceCode].extra);
    for (unsigned i = 0; i < length; ++i) {
        // Copying byte by byte lets a match read what it has just written, so distance 1 repeats
        // the last byte. A position before the start yields '?', which keeps distances that are
        // too long writable.
        const qsizetype from = expected_.size() - qsizetype(distance);
        expected_ += from >= 0 ? expected_[from] : '?';
    }
}

void StreamWriter::endBlock()
{
    rawLengthCode(256);
}

QByteArray StreamWriter::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(out_.data()), qsizetype(out_.size()));
}

} // namespace ziptest
