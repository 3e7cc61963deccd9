#include "formats/rar/old_bit_reader.h"

#include "formats/error.h"

#include <algorithm>
#include <cstring>

namespace formats::rar {

namespace {
constexpr std::size_t kBufferSize = 64 * 1024;
}

OldBitReader::OldBitReader(PackedInput& input)
    : input_(input)
    , buffer_(kBufferSize + kGuard, 0)
{
    refill();
}

void OldBitReader::refill()
{
    if (end_) {
        // Only the zero guard lies beyond the data; consuming it means the
        // stream ended in the middle of a code.
        if (pos_ > size_ || (pos_ == size_ && bit_ > 0)) {
            throw Error("compressed data ends unexpectedly");
        }
        return;
    }
    const std::size_t left = size_ - pos_;
    std::memmove(buffer_.data(), buffer_.data() + pos_, left);
    size_ = left;
    pos_ = 0;
    while (size_ < kBufferSize) {
        const std::size_t got = input_.read(buffer_.data() + size_, kBufferSize - size_);
        if (got == 0) {
            end_ = true;
            break;
        }
        size_ += std::min(got, kBufferSize - size_);
        if (size_ - pos_ >= kLookahead * 4) {
            break;
        }
    }
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(size_), buffer_.end(), std::uint8_t{0});
}

} // namespace formats::rar
