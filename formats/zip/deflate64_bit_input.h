#pragma once

// The Deflate64 decoder's input: a large buffer refilled from the source and
// read through a 64-bit bit buffer, least significant bit first. The fields
// are open because the decoder's hot loop keeps them in locals.

#include "formats/zip/byte_source.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace formats::zip::deflate64 {

inline std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Tops the bit buffer up to at least 56 bits. Bits above `count` hold the
// following input bytes, so a later load may OR them in again unchanged.
inline void refillBits(std::uint64_t& bits, unsigned& count, const unsigned char*& next)
{
    bits |= load64(next) << count;
    next += (63 - count) >> 3;
    count |= 56;
}

inline std::uint32_t lowBits(std::uint64_t bits, unsigned n)
{
    return std::uint32_t(bits) & ((std::uint32_t(1) << n) - 1);
}

class BitInput {
public:
    // The most input one symbol with its extra bits and distance may load.
    static constexpr std::ptrdiff_t kSymbolInput = 16;

    explicit BitInput(ByteSource& source);

    // Keeps kSymbolInput bytes (or the zero padding after the end) ahead of
    // `next`, and throws when the stream has needed bits past its input.
    void ensure()
    {
        if (end - next < kSymbolInput) {
            ensureSlow();
        }
    }
    // Throws "cut short" when more bits were taken than the input holds.
    void checkOverrun() const;
    // The next n (at most 32) bits.
    std::uint32_t take(unsigned n)
    {
        if (count < n) {
            ensure();
            refillBits(bits, count, next);
        }
        const std::uint32_t value = lowBits(bits, n);
        bits >>= n;
        count -= n;
        return value;
    }
    void alignToByte() { take(count & 7); }
    // Up to `size` whole bytes after a byte-aligned point, at least one;
    // throws when the input has ended.
    std::size_t copyBytes(unsigned char* out, std::size_t size);

    std::uint64_t bits = 0;
    unsigned count = 0;
    const unsigned char* next;
    unsigned char* end;  // of the bytes read; zeros follow once `ended`
    bool ended = false;

private:
    void ensureSlow();
    void refillBuffer();

    ByteSource& source_;
    std::unique_ptr<unsigned char[]> buffer_;
};

} // namespace formats::zip::deflate64
