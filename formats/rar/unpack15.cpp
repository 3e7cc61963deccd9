/*
 * Decompresses the RAR 1.5 method into a sliding window. decode draws flag bits and sends each
 * item to literal, longLz or shortLz, which read prefix codes and write to window_ until the
 * entry's size is reached. Alongside, they keep adaptive lists and running averages that decide
 * how later items are read, so one wrong update can spoil everything after it. A solid entry goes
 * on from the lists, averages, old distances and window of the one before; the flag state starts
 * anew each time.
 */
#include "formats/rar/unpack15.h"

#include "formats/error.h"
#include "formats/rar/old_bit_reader.h"
#include "formats/rar/old_window.h"

#include <array>
#include <cstring>

namespace formats::rar {

namespace {

// RAR 1.5 codes numbers with fixed prefix codes given as a start length and
// the left-aligned 16-bit limits of each longer code length, plus the first
// number of each length.
struct FixedCode {
    unsigned startBits;
    // Limit i belongs to length startBits + i. A limit equal to the one before it means no code
    // has that length, as with 11 bits in kLengthCode1.
    std::array<std::uint32_t, 11> limits; // ends with 0xFFFF, above any input
    std::array<std::uint32_t, 13> firsts;
};

constexpr FixedCode kLengthCode1{2,
                                 {0x8000, 0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf200, 0xffff},
                                 {0, 0, 0, 2, 3, 5, 7, 11, 16, 20, 24, 32, 32}};
constexpr FixedCode kLengthCode2{3,
                                 {0xa000, 0xc000, 0xd000, 0xe000, 0xea00, 0xee00, 0xf000, 0xf200, 0xf240, 0xffff, 0xffff},
                                 {0, 0, 0, 0, 5, 7, 9, 13, 18, 22, 26, 34, 36}};
// The place codes trade the cost of low places against high ones: kPlaceCode0 gives place 0 four
// bits, kPlaceCode4 gives places 0 to 254 eight each. All five reach 256 with their highest bit
// patterns.
constexpr FixedCode kPlaceCode0{4,
                                {0x8000, 0xc000, 0xe000, 0xf200, 0xf200, 0xf200, 0xf200, 0xf200, 0xffff, 0xffff, 0xffff},
                                {0, 0, 0, 0, 0, 8, 16, 24, 33, 33, 33, 33, 33}};
constexpr FixedCode kPlaceCode1{5,
                                {0x2000, 0xc000, 0xe000, 0xf000, 0xf200, 0xf200, 0xf7e0, 0xffff, 0xffff, 0xffff, 0xffff},
                                {0, 0, 0, 0, 0, 0, 4, 44, 60, 76, 80, 80, 127}};
constexpr FixedCode kPlaceCode2{5,
                                {0x1000, 0x2400, 0x8000, 0xc000, 0xfa00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
                                {0, 0, 0, 0, 0, 0, 2, 7, 53, 117, 233, 0, 0}};
constexpr FixedCode kPlaceCode3{6,
                                {0x0800, 0x2400, 0xee00, 0xfe80, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
                                {0, 0, 0, 0, 0, 0, 0, 2, 16, 218, 251, 0, 0}};
constexpr FixedCode kPlaceCode4{8,
                                {0xff00, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff},
                                {0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0}};

unsigned decodeFixed(OldBitReader& in, const FixedCode& code)
{
    // No code is longer than 12 bits, so the low four bits do not count, and clearing them keeps
    // the value below the final limit 0xFFFF that ends the loop.
    const std::uint32_t bits = in.peek16() & 0xFFF0;
    unsigned i = 0;
    while (code.limits[i] <= bits) {
        ++i;
    }
    const unsigned len = code.startBits + i;
    in.skip(len);
    // For 0xB000 in kLengthCode1, i is 2 and the length 4 bits; (0xB000 - 0xA000) >> 12 is 1, and
    // with firsts[4], which is 3, the number is 4.
    return ((bits - (i > 0 ? code.limits[i - 1] : 0)) >> (16 - len)) + code.firsts[len];
}

// The short match codes: bit patterns (left-aligned in a byte) and their
// lengths, one table for short average lengths and one for long. Entry 1 of
// the first and entry 3 of the second have a length that toggles (3 or 4).
constexpr std::array<std::uint8_t, 15> kShortPattern1{0,    0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe,
                                                      0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
constexpr std::array<std::uint8_t, 15> kShortBits1{1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4};
constexpr std::array<std::uint8_t, 15> kShortPattern2{0,    0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8,
                                                      0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0};
constexpr std::array<std::uint8_t, 15> kShortBits2{2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4};

// A list of 256 items kept roughly ordered by use: each item is a value in
// the high byte and a use count in the low byte. toPlace maps a use count to
// where the next item reaching it moves; counts are renormalised when one
// overflows its limit.
struct AdaptiveList {
    // Items with equal counts lie together, higher counts first, and toPlace[c] is the first place
    // of those with count c.
    std::array<std::uint16_t, 256> items{};
    std::array<std::uint8_t, 256> toPlace{};

    void renormalise()
    {
        for (unsigned i = 0; i < 256; ++i) {
            items[i] = static_cast<std::uint16_t>((items[i] & 0xFF00) | (7 - i / 32));
        }
        toPlace.fill(0);
        for (unsigned c = 0; c < 7; ++c) {
            toPlace[c] = static_cast<std::uint8_t>((7 - c) * 32);
        }
    }

    // Counts one more use of the item at place, renormalising while the
    // count is not below limit, and moves it to its count's next place.
    // Returns the item's value byte.
    std::uint8_t use(unsigned place, unsigned limit)
    {
        std::uint32_t item = 0;
        std::uint8_t newPlace = 0;
        for (;;) {
            item = items[place];
            // Right after renormalising, using place 40 with count 6 moves its item to place 32
            // with count 7, the old item of 32 goes to 40, and toPlace[6] becomes 33.
            newPlace = toPlace[item & 0xFF]++;
            ++item;
            // The test for 0 catches a count that ran over into the value byte, which a limit of
            // 256 would let through. The item is read afresh after renormalising, so the carry is
            // dropped, and its count is then at most 7.
            if ((item & 0xFF) < limit && (item & 0xFF) != 0) {
                break;
            }
            renormalise();
        }
        items[place] = items[newPlace];
        items[newPlace] = static_cast<std::uint16_t>(item);
        return static_cast<std::uint8_t>(item >> 8);
    }
};

class Unpack15 final : public Decoder {
public:
    explicit Unpack15(std::size_t windowSize)
        : window_(windowSize)
    {
        resetState();
    }

    void decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid) override;

private:
    void resetState();
    void readFlags(OldBitReader& in);
    void shortLz(OldBitReader& in);
    void longLz(OldBitReader& in);
    void literal(OldBitReader& in);
    void remember(std::uint32_t distance, std::uint32_t length);

    OldWindow window_;

    AdaptiveList literals_; // ChSet: literal bytes
    std::array<std::uint8_t, 256> shortPlaces_{}; // ChSetA: short match distances, move-to-front by one
    AdaptiveList longPlaces_; // ChSetB: high bits of long match distances
    AdaptiveList flagBytes_;  // ChSetC: flag bytes

    unsigned avrPlc_ = 0;
    unsigned avrPlcB_ = 0;
    unsigned avrLn1_ = 0;
    unsigned avrLn2_ = 0;
    unsigned avrLn3_ = 0;
    unsigned numHuf_ = 0;
    unsigned buf60_ = 0;
    std::uint32_t maxDist3_ = 0;
    unsigned nhfb_ = 0;
    unsigned nlzb_ = 0;

    std::array<std::uint32_t, 4> oldDist_{};
    unsigned oldDistPos_ = 0;
    std::uint32_t lastDist_ = 0;
    std::uint32_t lastLength_ = 0;

    // Per entry.
    unsigned flags_ = 0;
    int flagsLeft_ = 0;
    bool literalRun_ = false; // stMode: a run of literals without flags
    unsigned repeats_ = 0;    // LCount
};

void Unpack15::resetState()
{
    window_.reset();
    for (unsigned i = 0; i < 256; ++i) {
        literals_.items[i] = static_cast<std::uint16_t>(i << 8);
        longPlaces_.items[i] = static_cast<std::uint16_t>(i << 8);
        shortPlaces_[i] = static_cast<std::uint8_t>(i);
        flagBytes_.items[i] = static_cast<std::uint16_t>(((256 - i) & 0xFF) << 8);
    }
    literals_.toPlace.fill(0);
    flagBytes_.toPlace.fill(0);
    longPlaces_.renormalise();

    avrPlcB_ = avrLn1_ = avrLn2_ = avrLn3_ = numHuf_ = buf60_ = 0;
    avrPlc_ = 0x3500;
    maxDist3_ = 0x2001;
    nhfb_ = nlzb_ = 0x80;

    oldDist_.fill(0);
    oldDistPos_ = 0;
    lastDist_ = lastLength_ = 0;
}

void Unpack15::decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid)
{
    if (!solid) {
        resetState();
    }
    flags_ = 0;
    flagsLeft_ = 0;
    literalRun_ = false;
    repeats_ = 0;

    OldBitReader bits(in);
    window_.begin(out, unpackedSize);
    if (unpackedSize > 0) {
        readFlags(bits);
        flagsLeft_ = 8;
    }
    // Each flag bit picks one of three item kinds: 1 and 01 choose between a
    // long match and a literal (by which has been more frequent lately), 00 a
    // short match.
    while (!window_.full()) {
        if (literalRun_) {
            literal(bits);
            continue;
        }
        if (--flagsLeft_ < 0) {
            readFlags(bits);
            // 7 rather than 8, because one bit of the new byte is used at once. The two bits of 01
            // or 00 may lie in different flag bytes, hence the second check below.
            flagsLeft_ = 7;
        }
        const bool first = (flags_ & 0x80) != 0;
        flags_ <<= 1;
        if (first) {
            if (nlzb_ > nhfb_) {
                longLz(bits);
            } else {
                literal(bits);
            }
            continue;
        }
        if (--flagsLeft_ < 0) {
            readFlags(bits);
            flagsLeft_ = 7;
        }
        const bool second = (flags_ & 0x80) != 0;
        flags_ <<= 1;
        if (second) {
            if (nlzb_ > nhfb_) {
                literal(bits);
            } else {
                longLz(bits);
            }
        } else {
            shortLz(bits);
        }
    }
    window_.finish();
}

void Unpack15::readFlags(OldBitReader& in)
{
    const unsigned place = decodeFixed(in, kPlaceCode2);
    // Place 256 cannot be coded by a sound stream; keep the old flags.
    if (place < 256) {
        flags_ = flagBytes_.use(place, 256);
    }
}

void Unpack15::remember(std::uint32_t distance, std::uint32_t length)
{
    oldDist_[oldDistPos_++ & 3] = distance;
    lastDist_ = distance;
    lastLength_ = length;
}

void Unpack15::shortLz(OldBitReader& in)
{
    numHuf_ = 0;
    std::uint32_t bits = in.peek16();
    // After two repeats in the short codes, one bit says whether to repeat again. A 0 bit is
    // dropped and the normal code follows. Literals and long matches in between do not reset
    // repeats_.
    if (repeats_ == 2) {
        in.skip(1);
        if (bits >= 0x8000) {
            window_.copy(lastDist_, lastLength_);
            return;
        }
        bits <<= 1;
        repeats_ = 0;
    }
    bits = (bits >> 8) & 0xFF;

    // avrLn1_ settles near 16 times the average code, so 37 means an average a little above 2.
    const bool longAverage = avrLn1_ >= 37;
    const auto& patterns = longAverage ? kShortPattern2 : kShortPattern1;
    const auto& widths = longAverage ? kShortBits2 : kShortBits1;
    const unsigned toggled = longAverage ? 3 : 1;
    unsigned code = 0;
    unsigned width = 0;
    for (;; ++code) {
        if (code == patterns.size()) {
            throw Error("compressed data is damaged: invalid match code");
        }
        // The first match wins. While buf60_ is 0, the toggled pattern 101 is 3 bits wide and also
        // takes 1011, the pattern of code 14, which is therefore reached only when buf60_ is 1.
        width = code == toggled ? buf60_ + 3 : widths[code];
        if (((bits ^ patterns[code]) & ~(0xFFu >> width) & 0xFF) == 0) {
            break;
        }
    }
    in.skip(width);

    if (code >= 9) {
        if (code == 9) {
            ++repeats_;
            window_.copy(lastDist_, lastLength_);
            return;
        }
        repeats_ = 0;
        if (code == 14) {
            // A far match: 15 raw bits with bit 15 set give 0x8000 to 0xFFFF. It becomes the last
            // match but is not entered among the four old distances.
            const std::uint32_t length = decodeFixed(in, kLengthCode2) + 5;
            const std::uint32_t distance = (in.peek16() >> 1) | 0x8000;
            in.skip(15);
            lastLength_ = length;
            lastDist_ = distance;
            window_.copy(distance, length);
            return;
        }
        // Code 10 takes the newest of the four distances and code 13 the oldest.
        const std::uint32_t distance = oldDist_[(oldDistPos_ - (code - 9)) & 3];
        std::uint32_t length = decodeFixed(in, kLengthCode1) + 2;
        // 0x101 is the highest number kLengthCode1 can give, 255, plus 2. With code 10 it is no
        // match but flips buf60_, and nothing is written.
        if (length == 0x101 && code == 10) {
            buf60_ ^= 1;
            return;
        }
        if (distance > 256) {
            ++length;
        }
        if (distance >= maxDist3_) {
            ++length;
        }
        remember(distance, length);
        window_.copy(distance, length);
        return;
    }

    repeats_ = 0;
    avrLn1_ += code;
    avrLn1_ -= avrLn1_ >> 4;

    const unsigned place = decodeFixed(in, kPlaceCode2) & 0xFF;
    const std::uint32_t distance = shortPlaces_[place] + 1u;
    if (place > 0) {
        std::swap(shortPlaces_[place], shortPlaces_[place - 1]);
    }
    const std::uint32_t length = code + 2;
    remember(distance, length);
    window_.copy(distance, length);
}

void Unpack15::longLz(OldBitReader& in)
{
    numHuf_ = 0;
    // The two counters weigh recent long matches against recent literals. When one overflows, the
    // other is halved, and decode gives the one-bit flag to the kind with the higher counter; a
    // tie goes to the literal.
    nlzb_ += 16;
    if (nlzb_ > 0xFF) {
        nlzb_ = 0x90;
        nhfb_ >>= 1;
    }
    const unsigned oldAvrLn2 = avrLn2_;

    std::uint32_t length = 0;
    if (avrLn2_ >= 122) {
        length = decodeFixed(in, kLengthCode2);
    } else if (avrLn2_ >= 64) {
        length = decodeFixed(in, kLengthCode1);
    } else {
        const std::uint32_t bits = in.peek16();
        // Unary code: the number of zero bits before the first 1, so 001 is 2. Eight zero bits are
        // an escape with the length in the next 8 bits, and testing for it first bounds the loop
        // to 7 steps.
        if (bits < 0x100) {
            length = bits;
            in.skip(16);
        } else {
            while (((bits << length) & 0x8000) == 0) {
                ++length;
            }
            in.skip(length + 1);
        }
    }
    avrLn2_ += length;
    avrLn2_ -= avrLn2_ >> 5;

    unsigned place = 0;
    if (avrPlcB_ > 0x28FF) {
        place = decodeFixed(in, kPlaceCode2);
    } else if (avrPlcB_ > 0x6FF) {
        place = decodeFixed(in, kPlaceCode1);
    } else {
        place = decodeFixed(in, kPlaceCode0);
    }
    avrPlcB_ += place;
    avrPlcB_ -= avrPlcB_ >> 8;

    const std::uint32_t high = longPlaces_.use(place & 0xFF, 256);
    // Eight bits from the list and 7 raw bits: high 0x12 and raw 5 give 0x905. The eighth bit
    // peeked is shifted out and stays in the stream.
    std::uint32_t distance = ((high << 8) | (in.peek16() >> 8)) >> 1;
    in.skip(7);

    const unsigned oldAvrLn3 = avrLn3_;
    if (length != 1 && length != 4) {
        if (length == 0 && distance <= maxDist3_) {
            ++avrLn3_;
            avrLn3_ -= avrLn3_ >> 8;
        } else if (avrLn3_ > 0) {
            --avrLn3_;
        }
    }
    // With maxDist3_ at 0x2001, a coded 0 means length 11 at distance 100, 3 at 0x1000 and 4 at
    // 0x2001.
    length += 3;
    if (distance >= maxDist3_) {
        ++length;
    }
    if (distance <= 256) {
        length += 8;
    }
    // Comes after the length was adjusted, as the old limit applies to this match and the new one
    // to later ones. The choice goes by the averages saved before this match changed them.
    maxDist3_ = (oldAvrLn3 > 0xB0 || (avrPlc_ >= 0x2A00 && oldAvrLn2 < 0x40)) ? 0x7F00 : 0x2001;
    remember(distance, length);
    window_.copy(distance, length);
}

void Unpack15::literal(OldBitReader& in)
{
    const std::uint32_t bits = in.peek16();
    unsigned place = 0;
    // avrPlc_ is about 256 times the average literal place; the higher it is, the flatter the code
    // chosen.
    if (avrPlc_ > 0x75FF) {
        place = decodeFixed(in, kPlaceCode4);
    } else if (avrPlc_ > 0x5DFF) {
        place = decodeFixed(in, kPlaceCode3);
    } else if (avrPlc_ > 0x35FF) {
        place = decodeFixed(in, kPlaceCode2);
    } else if (avrPlc_ > 0x0DFF) {
        place = decodeFixed(in, kPlaceCode1);
    } else {
        place = decodeFixed(in, kPlaceCode0);
    }
    place &= 0xFF;

    if (literalRun_) {
        // In a run, place 0 is an escape: it ends the run or codes a short
        // match; the literals' places are shifted up by one.
        if (place == 0 && bits > 0xFFF) {
            // Place 0 has a code of at least four zero bits, so it leaves bits at 0xFFF or less. A
            // larger value means the code gave 256 and the mask made it 0.
            place = 0x100;
        }
        if (place == 0) {
            const std::uint32_t next = in.peek16();
            in.skip(1);
            if (next & 0x8000) {
                numHuf_ = 0;
                literalRun_ = false;
                return;
            }
            const std::uint32_t length = (next & 0x4000) ? 4 : 3;
            in.skip(1);
            std::uint32_t distance = decodeFixed(in, kPlaceCode2);
            // Place 2 and low bits 8 give distance 72. Such a match leaves the old distances,
            // averages and counters alone.
            distance = (distance << 5) | (in.peek16() >> 11);
            in.skip(5);
            window_.copy(distance, length);
            return;
        }
        --place;
    } else if (numHuf_++ >= 16 && flagsLeft_ == 0) {
        // Begins only once the last bit of a flag byte is used, so no unread flags are left over
        // when the run ends.
        literalRun_ = true;
    }
    avrPlc_ += place;
    avrPlc_ -= avrPlc_ >> 8;
    nhfb_ += 16;
    if (nhfb_ > 0xFF) {
        nhfb_ = 0x90;
        nlzb_ >>= 1;
    }
    // Literal counts are renormalised on reaching 162, those of the other two lists only when the
    // count byte overflows.
    window_.put(literals_.use(place, 0xA2));
}

} // namespace

std::unique_ptr<Decoder> makeUnpack15(std::size_t windowSize)
{
    return std::make_unique<Unpack15>(OldWindow::sizeFor(windowSize));
}

} // namespace formats::rar
