#pragma once

// A read stream over bytes in memory that it does not own (tests, the fuzzer,
// callers that already hold an archive in memory).

#include "platform/storage/streams.h"

#include <algorithm>
#include <cstring>

namespace formats::rar {

class MemoryInputStream final : public storage::InputStream {
public:
    MemoryInputStream(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}

    std::size_t read(void* buffer, std::size_t size) override
    {
        if (position_ >= size_) {
            return 0;
        }
        const std::size_t n = std::min<std::uint64_t>(size, size_ - position_);
        std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t size() const override { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};

} // namespace formats::rar
