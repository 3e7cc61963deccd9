#pragma once

#include "formats/zip/byte_source.h"

#include <cstddef>
#include <memory>

namespace formats::zip {

// The compressed side of a library decoder: the entry's bytes pulled in large
// blocks and handed to the library as pointer and count, with a look ahead
// for the signature of a stream that follows the one just ended.
class CompressedInput {
public:
    static constexpr std::size_t kBlockSize = 64 * 1024;

    explicit CompressedInput(ByteSource& in);

    const unsigned char* data() const { return buffer_.get() + begin_; }
    std::size_t available() const { return end_ - begin_; }
    void consume(std::size_t count) { begin_ += count; }
    // True once the source has given its last byte (the buffer may still hold some).
    bool sourceEnded() const { return sourceEnded_; }

    // Reads the next block when the buffer is used up; false when nothing is
    // left, neither in the buffer nor in the source.
    bool refill();
    // Reads on until `count` (at most kBlockSize) bytes are available or the source ends; false when they
    // are not.
    bool ensure(std::size_t count);
    // True when the next bytes are `prefix` (reading on as needed); consumes nothing.
    bool startsWith(const unsigned char* prefix, std::size_t count);

private:
    ByteSource& in_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool sourceEnded_ = false;
};

} // namespace formats::zip
