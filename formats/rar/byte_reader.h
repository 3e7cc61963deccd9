#pragma once

// Bounded little-endian reads over a header buffer: every read past the end
// throws instead of touching memory beyond it.

#include "formats/error.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace formats::rar {

class ByteReader {
public:
    // what names the structure in the error message ("file header").
    ByteReader(const std::uint8_t* data, std::size_t size, const char* what)
        : data_(data), size_(size), what_(what)
    {
    }

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }
    bool has(std::size_t n) const { return n <= remaining(); }

    void seek(std::size_t pos)
    {
        if (pos > size_) {
            fail();
        }
        pos_ = pos;
    }

    void skip(std::size_t n)
    {
        require(n);
        pos_ += n;
    }

    std::uint8_t u8()
    {
        require(1);
        return data_[pos_++];
    }

    std::uint16_t u16()
    {
        require(2);
        const auto v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }

    std::uint32_t u32()
    {
        require(4);
        const std::uint32_t v = static_cast<std::uint32_t>(data_[pos_]) | (static_cast<std::uint32_t>(data_[pos_ + 1]) << 8)
            | (static_cast<std::uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<std::uint32_t>(data_[pos_ + 3]) << 24);
        pos_ += 4;
        return v;
    }

    // A pointer to the next n bytes, which stay valid as long as the buffer.
    const std::uint8_t* bytes(std::size_t n)
    {
        require(n);
        const std::uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

private:
    void require(std::size_t n) const
    {
        if (n > remaining()) {
            fail();
        }
    }

    [[noreturn]] void fail() const { throw Error(std::string("damaged RAR archive: ") + what_ + " is too short"); }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    const char* what_;
};

} // namespace formats::rar
