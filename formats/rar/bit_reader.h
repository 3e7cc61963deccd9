#pragma once

// Most-significant-bit-first reader over an entry's packed bytes, as every RAR
// (before version 5) decompressor reads them. The bytes are pulled from a
// PackedInput in large blocks into one buffer; hot loops work on a copy of the
// Cursor and check only that its pointer stays below fastLimit().

#include "formats/rar/decoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace formats::rar {

class BitReader {
public:
    // After fill() at least 56 bits are valid; the bits below `count` are either
    // the stream's next bits or zero, so the next fill() may OR over them.
    struct Cursor {
        std::uint64_t buf = 0;
        unsigned count = 0;
        const std::uint8_t* ptr = nullptr; // first byte not yet in buf

        void fill()
        {
            std::uint64_t next;
            std::memcpy(&next, ptr, sizeof next);
            buf |= __builtin_bswap64(next) >> count;
            ptr += (63 - count) >> 3;
            count |= 56;
        }
        std::uint32_t peek16() const { return static_cast<std::uint32_t>(buf >> 48); }
        void skip(unsigned n)
        {
            buf <<= n;
            count -= n;
        }
        // 1 <= n <= 32, n <= count.
        std::uint32_t take(unsigned n)
        {
            const auto value = static_cast<std::uint32_t>(buf >> (64 - n));
            skip(n);
            return value;
        }
    };

    // How far past fastLimit() one step of a hot loop may read with at most
    // three fill() calls (each reads 8 bytes and advances at most 7).
    static constexpr std::size_t kLookahead = 64;
    // Zero bytes handed out after the real input has ended before the reader
    // reports it exhausted.
    static constexpr std::size_t kZeroFill = 16;

    BitReader();

    // Starts afresh at the first byte of in; nothing of an earlier input is kept.
    void start(PackedInput& in);

    Cursor& cursor() { return cur_; }
    const std::uint8_t* fastLimit() const { return fastLimit_; }

    // Makes at least kLookahead more bytes readable past the cursor, from the
    // input or (once it has ended) as a bounded zero fill. False when the zero
    // fill is used up.
    bool refill();

    // Checked reads for the slow paths; they throw formats::Error once the
    // input is exhausted.
    void ensure()
    {
        if (cur_.ptr > fastLimit_) {
            ensureSlow();
        }
        cur_.fill();
    }
    std::uint32_t peek16()
    {
        ensure();
        return cur_.peek16();
    }
    // 1 <= n <= 16.
    std::uint32_t readBits(unsigned n)
    {
        ensure();
        return cur_.take(n);
    }
    void alignToByte() { cur_.skip(cur_.count & 7); }

    // Byte-wise reading from the current (byte-aligned) position, for the PPMd
    // range decoder; bit reading resumes at the same place afterwards.
    void enterByteMode();
    int readByte()
    {
        if (cur_.ptr < realEnd_) {
            return *cur_.ptr++;
        }
        return readByteSlow();
    }

    // True when every bit of the real input has been consumed.
    bool noBitsLeft();
    // True once a read went past the bounded zero fill.
    bool exhausted() const { return exhausted_; }

private:
    void ensureSlow();
    int readByteSlow();
    void readMore();
    std::uint64_t consumedBits() const;

    std::vector<std::uint8_t> buffer_;
    PackedInput* input_ = nullptr;
    Cursor cur_;
    const std::uint8_t* realEnd_ = nullptr;   // end of the bytes read from input_
    const std::uint8_t* fastLimit_ = nullptr;
    std::uint64_t bufferOffset_ = 0;          // input offset of buffer_[0]
    bool inputEnded_ = false;
    bool exhausted_ = false;
};

} // namespace formats::rar
