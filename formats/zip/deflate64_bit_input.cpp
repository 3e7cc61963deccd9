#include "formats/zip/deflate64_bit_input.h"

#include "formats/error.h"

#include <algorithm>

namespace formats::zip::deflate64 {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Zeros after the last input byte, so the 64-bit loads need no bounds checks.
constexpr std::size_t kPadding = 64;

} // namespace

BitInput::BitInput(ByteSource& source) : source_(source), buffer_(new unsigned char[kBufferSize + kPadding])
{
    next = end = buffer_.get();
}

void BitInput::ensureSlow()
{
    if (!ended) {
        refillBuffer();
    }
    if (ended) {
        checkOverrun();
    }
}

void BitInput::refillBuffer()
{
    const std::size_t kept = std::size_t(end - next);
    std::memmove(buffer_.get(), next, kept);
    next = buffer_.get();
    end = buffer_.get() + kept;
    while (end - next < kSymbolInput) {
        const std::size_t got = source_.read(end, kBufferSize - std::size_t(end - buffer_.get()));
        if (got == 0) {
            ended = true;
            std::memset(end, 0, kPadding);
            return;
        }
        end += got;
    }
}

void BitInput::checkOverrun() const
{
    // Bits taken from the stream so far exceed the bits it has.
    if (ended && (next - end) * 8 > std::ptrdiff_t(count)) {
        throw Error("Deflate64 data is cut short");
    }
}

std::size_t BitInput::copyBytes(unsigned char* out, std::size_t size)
{
    if (count >= 8) {
        std::size_t copied = 0;
        for (; copied < size && count >= 8; ++copied) {
            out[copied] = static_cast<unsigned char>(bits);
            bits >>= 8;
            count -= 8;
        }
        return copied;
    }
    // The bits above the count are the bytes at `next`, now copied directly.
    bits = 0;
    if (next >= end) {
        if (ended) {
            throw Error("Deflate64 data is cut short");
        }
        refillBuffer();
        if (next >= end) {
            throw Error("Deflate64 data is cut short");
        }
    }
    const std::size_t copied = std::min(size, std::size_t(end - next));
    std::memcpy(out, next, copied);
    next += copied;
    return copied;
}

} // namespace formats::zip::deflate64
