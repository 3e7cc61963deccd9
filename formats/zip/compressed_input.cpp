#include "formats/zip/compressed_input.h"

#include <cstring>

namespace formats::zip {

CompressedInput::CompressedInput(ByteSource& in) : in_(in), buffer_(new unsigned char[kBlockSize]) {}

bool CompressedInput::refill()
{
    if (available() > 0) {
        return true;
    }
    begin_ = end_ = 0;
    if (sourceEnded_) {
        return false;
    }
    end_ = in_.read(buffer_.get(), kBlockSize);
    sourceEnded_ = end_ == 0;
    return !sourceEnded_;
}

bool CompressedInput::ensure(std::size_t count)
{
    while (available() < count && !sourceEnded_) {
        // Only a signature's few bytes are ever asked for: moving the rest
        // of the block to the front leaves room for them.
        std::memmove(buffer_.get(), data(), available());
        end_ = available();
        begin_ = 0;
        const std::size_t got = in_.read(buffer_.get() + end_, kBlockSize - end_);
        sourceEnded_ = got == 0;
        end_ += got;
    }
    return available() >= count;
}

bool CompressedInput::startsWith(const unsigned char* prefix, std::size_t count)
{
    return ensure(count) && std::memcmp(data(), prefix, count) == 0;
}

} // namespace formats::zip
