#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace formats::zip {

// A byte buffer whose growth leaves the new bytes uninitialised: block
// buffers are resized to a full block before every read, and zeroing a
// mebibyte for a file of a few bytes would cost more than reading it.
class RawBytes {
public:
    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const unsigned char* begin() const { return data_.get(); }
    const unsigned char* end() const { return data_.get() + size_; }

    // Keeps the first min(size, newSize) bytes.
    void resize(std::size_t newSize)
    {
        if (newSize > capacity_) {
            std::unique_ptr<unsigned char[]> grown(new unsigned char[newSize]);
            if (size_ > 0) {
                std::memcpy(grown.get(), data_.get(), size_);
            }
            data_ = std::move(grown);
            capacity_ = newSize;
        }
        size_ = newSize;
    }
    void clear() { size_ = 0; }
    // Like resize without keeping the content, and giving back memory when
    // the buffer is far larger than needed, so that a buffer once used for a
    // large block does not stay large for the small ones after it.
    void fit(std::size_t newSize)
    {
        if (capacity_ > 2 * newSize + kSlack) {
            data_.reset();
            capacity_ = 0;
        }
        size_ = 0;
        resize(newSize);
    }
    void assign(const unsigned char* first, const unsigned char* last)
    {
        const auto count = static_cast<std::size_t>(last - first);
        fit(count);
        if (count > 0) {
            std::memcpy(data_.get(), first, count);
        }
    }
    void swap(RawBytes& other) noexcept
    {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

private:
    static constexpr std::size_t kSlack = 64 * 1024;

    std::unique_ptr<unsigned char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace formats::zip
