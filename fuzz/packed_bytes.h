#pragma once

// Fuzz data as a RAR decoder's packed input, and an output that only counts
// (and traps when a decoder writes more than the entry declares).

#include "formats/rar/decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace fuzzsupport {

class PackedBytes : public formats::rar::PackedInput {
public:
    // maxChunk: the most one read hands out, so refills happen at varying places.
    PackedBytes(const std::uint8_t* data, std::size_t size,
                std::size_t maxChunk = std::numeric_limits<std::size_t>::max())
        : data_(data), size_(size), maxChunk_(maxChunk)
    {
    }

    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        const std::size_t n = std::min({size, size_ - at_, maxChunk_});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t maxChunk_;
    std::size_t at_ = 0;
};

class CountingOutput : public formats::rar::UnpackedOutput {
public:
    explicit CountingOutput(std::uint64_t limit = std::numeric_limits<std::uint64_t>::max()) : limit_(limit) {}

    void write(const std::uint8_t*, std::size_t size) override
    {
        total += size;
        if (total > limit_) {
            __builtin_trap(); // more output than the entry declares
        }
    }

    std::uint64_t total = 0;

private:
    std::uint64_t limit_;
};

} // namespace fuzzsupport
