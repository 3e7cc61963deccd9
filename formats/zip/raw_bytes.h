#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace formats::zip {

// A byte buffer whose growth leaves the new bytes uninitialised: the read
// buffer is resized to a full block before every read, and zeroing a
// mebibyte for a file of a few bytes would cost more than reading it.
class RawBytes {
public:
    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const unsigned char* begin() const { return data_.get(); }
    const unsigned char* end() const { return data_.get() + size_; }

    // Keeps the first min(size, newSize) bytes; grows by half again at
    // least, so that appending stays linear.
    void resize(std::size_t newSize)
    {
        if (newSize > capacity_) {
            reserve(std::max(newSize, capacity_ + capacity_ / 2));
        }
        size_ = newSize;
    }
    void reserve(std::size_t capacity)
    {
        if (capacity <= capacity_) {
            return;
        }
        std::unique_ptr<unsigned char[]> grown(new unsigned char[capacity]);
        if (size_ > 0) {
            std::memcpy(grown.get(), data_.get(), size_);
        }
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    void clear() { size_ = 0; }
    void append(const unsigned char* data, std::size_t count)
    {
        const std::size_t at = size_;
        resize(size_ + count);
        if (count > 0) {
            std::memcpy(data_.get() + at, data, count);
        }
    }
    void swap(RawBytes& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    std::unique_ptr<unsigned char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace formats::zip
