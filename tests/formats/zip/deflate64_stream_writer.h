#pragma once

// Deflate64 streams written by hand, small ones that hit one feature of the
// format exactly (7zz never writes some of them) or break one rule of it.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace ziptest {

// One symbol of the code length alphabet with the value of its extra bits.
struct CodeLengthSymbol {
    unsigned symbol;
    unsigned extra = 0;
};

// Code lengths making a complete code over `symbols` (of an alphabet of `count`).
std::vector<std::uint8_t> completeLengths(std::size_t count, const std::vector<unsigned>& symbols);

// Writes stored blocks, blocks in the fixed code and blocks with codes of
// their own, and keeps the bytes a correct decoder must produce.
class StreamWriter {
public:
    void stored(const QByteArray& bytes, bool final = false);
    void beginFixed(bool final = false);
    // A block whose header sends these code lengths, one code length symbol
    // each, or, when `sent` is not empty, as the symbols given there. The
    // lengths need not make a valid code; symbols written later use them.
    void beginDynamic(const std::vector<std::uint8_t>& literalLengths, const std::vector<std::uint8_t>& distanceLengths,
                      bool final = false, const std::vector<CodeLengthSymbol>& sent = {});
    void literal(unsigned char byte);
    // A match, not checked against the output so far. Lengths past 258 always
    // take code 285; viaCode285 takes it for any length.
    void match(unsigned length, unsigned distance, bool viaCode285 = false);
    void rawLengthCode(unsigned symbol);  // a literal/length symbol without extra bits
    void rawBits(std::uint32_t value, unsigned count) { bits(value, count); }
    void endBlock();

    QByteArray bytes() const;
    const QByteArray& expected() const { return expected_; }

private:
    struct Code {
        std::uint32_t bits = 0;
        unsigned length = 0;
    };
    static std::vector<Code> canonical(const std::vector<std::uint8_t>& lengths);

    void bits(std::uint32_t value, unsigned count);   // least significant first
    void huffman(const Code& code);                   // most significant first
    void alignToByte();

    std::vector<unsigned char> out_;
    unsigned bitPos_ = 0;
    QByteArray expected_;
    std::vector<Code> literalCodes_;
    std::vector<Code> distanceCodes_;
};

} // namespace ziptest
