/*
 * Builds compressed LZ streams by hand, so that tests can choose each symbol, match and filter
 * record themselves. Bits are packed highest first into a growing byte array. The code tables give
 * all symbols of one table the same length, which makes a symbol's canonical code equal to its
 * number and saves building codes. Tables must therefore be written before the first symbol, and
 * the methods after that append in the order they are called. Nothing is compressed or searched
 * for: lengths and distances are only turned into slots and extra bits.
 */
#include "stream_writer.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace unpack29test {

// Takes the low count bits of value, so put(5, 3) into an empty writer gives 101 and the byte
// 0xA0. A count of 0 writes nothing.
void BitWriter::put(std::uint32_t value, unsigned count)
{
    for (unsigned i = count; i > 0; --i) {
        const unsigned bit = (value >> (i - 1)) & 1;
        // Each new byte starts as zero, so only 1 bits need to be set, and padding is zero without
        // further work.
        if (bits_ % 8 == 0) {
            bytes_.append('\0');
        }
        if (bit) {
            bytes_[bytes_.size() - 1] = static_cast<char>(bytes_.back() | (0x80 >> (bits_ % 8)));
        }
        ++bits_;
    }
}

void BitWriter::alignToByte()
{
    // Only the position moves, from 13 to 16 for example; the byte is already there, and the next
    // put starts a new one.
    bits_ = (bits_ + 7) / 8 * 8;
}

QByteArray BitWriter::bytes() const
{
    return bytes_;
}

namespace {

// Main 299, distance 60, low distance 17, length 28.
std::vector<std::uint8_t> fixedLengths()
{
    std::vector<std::uint8_t> lengths;
    // The order of the four groups is the order in which the table is sent, 404 lengths in all.
    lengths.insert(lengths.end(), 299, 9);
    lengths.insert(lengths.end(), 60, 6);
    lengths.insert(lengths.end(), 17, 5);
    lengths.insert(lengths.end(), 28, 5);
    return lengths;
}

struct Slot {
    unsigned symbol;
    std::uint32_t extra;
    unsigned bits;
};

Slot lengthSlot(std::uint32_t value) // value = length minus the symbol's minimum
{
    static constexpr std::uint8_t base[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                              24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
    static constexpr std::uint8_t bits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                              2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    // The highest slot whose base fits is the right one: 9 gives slot 8 with extra 1. The slots
    // join without gaps, so the range check fails only from 256 upwards, including values that
    // wrapped below zero.
    for (unsigned s = 28; s-- > 0;) {
        if (value >= base[s]) {
            if (value - base[s] >= (1u << bits[s])) {
                throw std::invalid_argument("length out of range");
            }
            return {s, value - base[s], bits[s]};
        }
    }
    throw std::invalid_argument("length out of range");
}

Slot distanceSlot(std::uint32_t value) // value = distance - 1
{
    std::uint32_t base = 0;
    unsigned slot = 0;
    // Entry b is the number of slots with b extra bits, 60 in total. The value 5 passes the four
    // single-value slots and lands in slot 4, which covers 4 and 5, with extra 1.
    static constexpr std::uint8_t perBits[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    for (unsigned b = 0; b < std::size(perBits); ++b) {
        for (unsigned j = 0; j < perBits[b]; ++j, ++slot) {
            if (value < base + (1u << b)) {
                return {slot, value - base, b};
            }
            base += 1u << b;
        }
    }
    throw std::invalid_argument("distance out of range");
}

} // namespace

void StreamWriter::tables(bool keepOld)
{
    bits.alignToByte();
    bits.put(0, 1);                 // LZ, not PPMd
    bits.put(keepOld ? 1 : 0, 1);
    for (int i = 0; i < 20; ++i) {  // every code-length symbol 5 bits long
        bits.put(5, 4);
    }
    const std::vector<std::uint8_t> lengths = fixedLengths();
    // With no earlier table there is nothing to be unchanged against, so the lengths are written
    // in full even when keepOld is set.
    const bool delta = keepOld && tablesWritten_;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 1;
        // 139 is one length written out plus the 138 repeats that symbol 17 can hold, 11 + 127.
        // Runs may cross from one group into the next, as they do between the last two, which both
        // use 5.
        while (i + run < lengths.size() && lengths[i + run] == lengths[i] && run < 139) {
            ++run;
        }
        if (delta) {
            bits.put(0, 5); // unchanged against the previous table
            ++i;
            continue;
        }
        bits.put(lengths[i], 5);
        ++i;
        --run;
        // Symbol 16 covers 3 to 10 repeats and symbol 17 covers 11 and more. A rest of 1 or 2 is
        // too short for either and is written out by the outer loop.
        while (run >= 3) {
            if (run >= 11) {
                const std::size_t n = std::min<std::size_t>(run, 138);
                bits.put(17, 5);
                bits.put(static_cast<std::uint32_t>(n - 11), 7);
                run -= n;
                i += n;
            } else {
                bits.put(16, 5);
                bits.put(static_cast<std::uint32_t>(run - 3), 3);
                i += run;
                run = 0;
            }
        }
    }
    tablesWritten_ = true;
}

void StreamWriter::literals(const QByteArray& text)
{
    for (const char c : text) {
        symbol(static_cast<std::uint8_t>(c));
    }
}

void StreamWriter::match(std::uint32_t length, std::uint32_t distance)
{
    // Far matches have a larger minimum length, so the bonus is taken off before coding: length 10
    // at distance 0x2000 gives 10 - 3 - 1 = 6. A length below the minimum wraps and makes
    // lengthSlot throw.
    std::uint32_t bonus = distance >= 0x2000 ? (distance >= 0x40000 ? 2 : 1) : 0;
    const Slot ls = lengthSlot(length - 3 - bonus);
    symbol(271 + ls.symbol);
    if (ls.bits) {
        bits.put(ls.extra, ls.bits);
    }
    const Slot ds = distanceSlot(distance - 1);
    bits.put(ds.symbol, 6);
    // Slots from 10 on have at least 4 extra bits, and the lowest four go through a table of their
    // own. Distance 100 is slot 13 with extra 3 in 5 bits: one raw 0 bit, then low symbol 3.
    if (ds.symbol > 9) {
        if (ds.bits > 4) {
            bits.put(ds.extra >> 4, ds.bits - 4);
        }
        bits.put(ds.extra & 0x0F, 5); // low distance symbol
    } else if (ds.bits) {
        bits.put(ds.extra, ds.bits);
    }
}

void StreamWriter::repeatLast()
{
    symbol(258);
}

void StreamWriter::oldDistance(unsigned index, std::uint32_t length)
{
    symbol(259 + index);
    // Here the minimum is 2 and distance adds no bonus; the length symbol comes from the separate
    // 28-entry table with its 5-bit codes.
    const Slot ls = lengthSlot(length - 2);
    bits.put(ls.symbol, 5);
    if (ls.bits) {
        bits.put(ls.extra, ls.bits);
    }
}

void StreamWriter::filterRecord(std::uint8_t firstByte, const QByteArray& record)
{
    symbol(257);
    const auto size = static_cast<std::uint32_t>(record.size());
    // The low three bits are replaced by the size code: 0 to 5 mean 1 to 6 bytes, 6 announces one
    // size byte for 7 to 262, and 7 a 16-bit size.
    std::uint8_t first = firstByte & 0xF8;
    if (size <= 6) {
        bits.byte(static_cast<std::uint8_t>(first | (size - 1)));
    } else if (size <= 262) {
        bits.byte(first | 6);
        bits.byte(static_cast<std::uint8_t>(size - 7));
    } else {
        bits.byte(first | 7);
        bits.put(size, 16);
    }
    for (const char c : record) {
        bits.byte(static_cast<std::uint8_t>(c));
    }
}

void StreamWriter::endOfFile(bool newTablesNext)
{
    symbol(256);
    bits.put(0, 1);
    // Only the announcement is written; when it is set, the caller has to follow with tables().
    bits.put(newTablesNext ? 1 : 0, 1);
}

void RecordWriter::number(std::uint32_t value)
{
    // A 2-bit prefix selects 4, 8, 16 or 32 value bits and the narrowest fit is used: 5 takes 6
    // bits in all, 300 takes 18.
    if (value < 16) {
        bits.put(0, 2);
        bits.put(value, 4);
    } else if (value < 256) {
        bits.put(1, 2);
        bits.put(value, 8);
    } else if (value < 65536) {
        bits.put(2, 2);
        bits.put(value, 16);
    } else {
        bits.put(3, 2);
        bits.put(value, 32);
    }
}

} // namespace unpack29test
