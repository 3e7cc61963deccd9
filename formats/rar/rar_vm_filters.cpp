/*
 * Turns the filter records of a RAR stream into a queue of filters waiting for their output block.
 * addRecord reads one record bit by bit, finds the program it names or identifies new byte code by
 * size and CRC-32, and appends a PendingFilter with an absolute start position. Programs and their
 * last lengths live in two vectors that share one index and grow and empty together. Because
 * records refer to earlier ones by number, they must be added in stream order.
 */
#include "formats/rar/rar_vm_filters.h"

#include "formats/error.h"

#include <zlib.h>

namespace formats::rar {

namespace {

constexpr std::size_t kMaxPrograms = 1024;
constexpr std::size_t kMaxPending = 8192;
constexpr std::size_t kMaxProgramSize = 0x10000;

// Bits of one record, first bit highest; zeros past its end.
class RecordBits {
public:
    RecordBits(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    // Three bytes hold 16 bits from any bit offset: at offset 3 the 24 bits are shifted right by 5
    // and the mask drops the 3 already used.
    std::uint32_t peek16() const
    {
        const std::size_t at = bitPos_ / 8;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            v = (v << 8) | (at + i < size_ ? data_[at + i] : 0u);
        }
        return (v >> (8 - bitPos_ % 8)) & 0xFFFF;
    }
    void skip(unsigned n) { bitPos_ += n; }
    // n is at most 16, the width of one peek.
    std::uint32_t take(unsigned n)
    {
        const std::uint32_t v = peek16() >> (16 - n);
        skip(n);
        return v;
    }
    std::size_t byteIndex() const { return bitPos_ / 8; }

    // RarVM's variable-length number: 2 bits select 4, 8 (or a negative
    // 8-bit), 16 or 32 bits.
    std::uint32_t readNumber()
    {
        const std::uint32_t field = peek16();
        switch (field & 0xC000) {
        case 0:
            skip(6);
            return (field >> 10) & 0x0F;
        case 0x4000:
            // Four zero bits after the prefix mark a negative number: 01 0000 11111110 reads as
            // 0xFFFFFFFE, or -2. The plain 8-bit form thus holds 16 to 255.
            if ((field & 0x3C00) == 0) {
                skip(14);
                return 0xFFFFFF00u | ((field >> 2) & 0xFF);
            }
            skip(10);
            return (field >> 6) & 0xFF;
        case 0x8000:
            skip(2);
            return take(16);
        default: {
            skip(2);
            // Taken in its own statement because the operands of | have no fixed evaluation order.
            const std::uint32_t high = take(16);
            return (high << 16) | take(16);
        }
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t bitPos_ = 0;
};

struct KnownProgram {
    std::size_t size;
    std::uint32_t crc;
    StandardFilter type;
};

constexpr KnownProgram kKnownPrograms[] = {
    {53, 0xAD576887u, StandardFilter::E8},       {57, 0x3CD7E57Eu, StandardFilter::E8E9},
    {120, 0x3769893Fu, StandardFilter::Itanium}, {29, 0x0E06077Du, StandardFilter::Delta},
    {149, 0x1C2C5DC8u, StandardFilter::Rgb},     {216, 0xBC85E701u, StandardFilter::Audio},
};

} // namespace

StandardFilter identifyFilterProgram(const std::uint8_t* code, std::size_t size)
{
    if (size == 0) {
        throw Error("RAR filter program is empty");
    }
    std::uint8_t check = 0;
    for (std::size_t i = 1; i < size; ++i) {
        check ^= code[i];
    }
    // The first byte is the XOR of all the others, which tells damaged code apart from code that
    // is merely unsupported.
    if (check != code[0]) {
        throw Error("RAR filter program is damaged");
    }
    const auto crc = static_cast<std::uint32_t>(crc32(0, code, static_cast<uInt>(size)));
    for (const KnownProgram& known : kKnownPrograms) {
        if (known.size == size && known.crc == crc) {
            return known.type;
        }
    }
    throw Error("RAR archive uses a filter program that is not supported");
}

void RarVmFilters::reset()
{
    programs_.clear();
    lastLengths_.clear();
    lastProgram_ = 0;
    pending_.clear();
}

void RarVmFilters::addRecord(std::uint8_t firstByte, const std::uint8_t* data, std::size_t size, std::uint64_t pos,
                             std::size_t windowSize)
{
    RecordBits bits(data, size);

    std::uint32_t number = lastProgram_;
    if (firstByte & 0x80) {
        // Number 0 starts over and defines program 0; n above 0 means index n - 1. With three
        // programs known, 2 picks index 1 and 4 announces a new one at index 3.
        number = bits.readNumber();
        if (number == 0) {
            reset();
        } else {
            --number;
        }
    }
    if (number > programs_.size()) {
        throw Error("RAR filter refers to an unknown program");
    }
    const bool isNew = number == programs_.size();
    if (isNew && programs_.size() >= kMaxPrograms) {
        throw Error("RAR stream defines too many filter programs");
    }
    if (pending_.size() >= kMaxPending) {
        throw Error("RAR stream has too many pending filters");
    }
    lastProgram_ = number;

    std::uint32_t blockStart = bits.readNumber();
    if (firstByte & 0x40) {
        blockStart += 258;
    }
    if (blockStart >= windowSize) {
        throw Error("RAR filter block starts beyond the window");
    }
    std::uint32_t blockLength = 0;
    if (firstByte & 0x20) {
        blockLength = bits.readNumber();
    } else if (!isNew) {
        blockLength = lastLengths_[number];
    }
    if (blockLength > kMaxBlockLength) {
        throw Error("RAR filter block is too large");
    }

    FilterRegisters regs{};
    regs[4] = blockLength;
    if (firstByte & 0x10) {
        const std::uint32_t mask = bits.take(7);
        for (unsigned i = 0; i < regs.size(); ++i) {
            if (mask & (1u << i)) {
                regs[i] = bits.readNumber();
            }
        }
    }

    StandardFilter type;
    if (isNew) {
        const std::uint32_t codeSize = bits.readNumber();
        if (codeSize == 0 || codeSize >= kMaxProgramSize || bits.byteIndex() + codeSize > size) {
            throw Error("RAR filter program has a damaged size");
        }
        std::vector<std::uint8_t> code(codeSize);
        for (auto& byte : code) {
            // The code need not start on a byte boundary, so it is gathered through the bit
            // reader.
            byte = static_cast<std::uint8_t>(bits.take(8));
        }
        // Throws before either vector grows, so a refused program leaves no entry.
        type = identifyFilterProgram(code.data(), code.size());
        programs_.push_back(type);
        lastLengths_.push_back(0);
    } else {
        type = programs_[number];
    }
    if (firstByte & 0x20) {
        lastLengths_[number] = blockLength;
    }

    // The register mask can overwrite R4, from which the filter takes its size; it must agree with
    // the length that was checked against the limit.
    if (regs[4] != blockLength) {
        throw Error("RAR filter has a damaged block length");
    }
    pending_.push_back(PendingFilter{type, pos + blockStart, blockLength, regs});
}

} // namespace formats::rar
