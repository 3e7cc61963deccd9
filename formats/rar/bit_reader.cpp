/*
 * Keeps one buffer topped up for bit and byte reads by sliding the unread tail to its front and
 * appending input. After start(), the slow paths reach readMore(), which shifts cur_.ptr, realEnd_
 * and fastLimit_ together, so a caller working on a copy of the cursor must store it back before
 * refill() and copy it again afterwards. Once the input ends, a short run of zeros can be read
 * before exhausted_ is set.
 */
#include "formats/rar/bit_reader.h"

#include "formats/error.h"

#include <algorithm>

namespace formats::rar {

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 18;
// Room after the last real byte: the zero fill plus what a hot-loop step may
// read beyond it.
constexpr std::size_t kTailRoom = 256;
// Bytes kept before the cursor when the buffer is compacted: the bits in
// Cursor::buf come from at most 8 bytes before ptr.
constexpr std::size_t kKeepBehind = 8;

} // namespace

BitReader::BitReader()
    : buffer_(kBlockSize + kTailRoom, 0)
{
    static_assert(kZeroFill + kLookahead + 8 <= kTailRoom);
}

void BitReader::start(PackedInput& in)
{
    input_ = &in;
    bufferOffset_ = 0;
    inputEnded_ = false;
    exhausted_ = false;
    cur_ = Cursor{0, 0, buffer_.data()};
    realEnd_ = buffer_.data();
    readMore();
}

void BitReader::readMore()
{
    std::uint8_t* const begin = buffer_.data();
    const std::uint8_t* keep = cur_.ptr - std::min<std::size_t>(kKeepBehind, static_cast<std::size_t>(cur_.ptr - begin));
    // A cursor in the zero padding can stand more than 8 bytes beyond realEnd_; without this clamp
    // kept would wrap to a huge size.
    keep = std::min(keep, realEnd_);
    const auto shift = static_cast<std::size_t>(keep - begin);
    const auto kept = static_cast<std::size_t>(realEnd_ - keep);
    if (shift > 0) {
        std::memmove(begin, keep, kept);
        bufferOffset_ += shift;
        cur_.ptr -= shift;
    }
    std::size_t filled = kept;
    while (!inputEnded_ && filled < kBlockSize) {
        const std::size_t got = input_->read(begin + filled, kBlockSize - filled);
        if (got == 0) {
            inputEnded_ = true;
        } else {
            filled += std::min(got, kBlockSize - filled);
        }
    }
    realEnd_ = begin + filled;
    std::memset(begin + filled, 0, buffer_.size() - filled);
    // While input remains, the limit sits 64 bytes before the end of the real data, so a refill
    // happens before a hot-loop step could reach the padding.
    fastLimit_ = inputEnded_ ? realEnd_ + kZeroFill : realEnd_ - kLookahead;
}

bool BitReader::refill()
{
    if (exhausted_) {
        return false;
    }
    if (cur_.ptr <= fastLimit_) {
        return true;
    }
    if (!inputEnded_) {
        readMore();
    }
    if (cur_.ptr > fastLimit_) {
        exhausted_ = true;
        return false;
    }
    return true;
}

void BitReader::ensureSlow()
{
    if (!refill()) {
        throw Error("RAR packed data ends early");
    }
}

void BitReader::enterByteMode()
{
    // Gives whole unread bytes back: a count of 16 moves ptr back by 2. With a count of 19 the 3
    // odd bits are dropped, hence the need for alignment first.
    cur_.ptr -= cur_.count >> 3;
    cur_.buf = 0;
    cur_.count = 0;
}

int BitReader::readByteSlow()
{
    if (!inputEnded_) {
        readMore();
        if (cur_.ptr < realEnd_) {
            return *cur_.ptr++;
        }
    }
    if (cur_.ptr < realEnd_ + kZeroFill) {
        ++cur_.ptr;
        return 0;
    }
    exhausted_ = true;
    return -1;
}

std::uint64_t BitReader::consumedBits() const
{
    // Bits still in buf were loaded but not used: with ptr 10 bytes into the input and count 20,
    // 80 - 20 = 60 bits are consumed.
    return (bufferOffset_ + static_cast<std::uint64_t>(cur_.ptr - buffer_.data())) * 8 - cur_.count;
}

bool BitReader::noBitsLeft()
{
    for (;;) {
        const std::uint64_t available = (bufferOffset_ + static_cast<std::uint64_t>(realEnd_ - buffer_.data())) * 8;
        if (consumedBits() < available) {
            return false;
        }
        if (inputEnded_) {
            return true;
        }
        readMore();
    }
}

} // namespace formats::rar
