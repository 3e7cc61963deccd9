/*
 * SecretBytes owns a byte vector that can be moved but not copied, and clears its storage in the
 * destructor and before a move assignment replaces it.
 */
#pragma once

// Bytes derived from a password: wiped when they go away, never copied
// implicitly.

#include <cstddef>
#include <cstdint>
#include <string.h>
#include <vector>

namespace formats::rar {

inline void wipeBytes(void* data, std::size_t size)
{
    // An empty vector may give a null pointer.
    if (size != 0) {
        // Unlike a memset, this call is not optimised away when the memory is about to be freed.
        explicit_bzero(data, size);
    }
}

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretBytes& operator=(SecretBytes&& other) noexcept
    {
        // Without this test a self-move would wipe the bytes it should keep.
        if (this != &other) {
            wipeBytes(bytes_.data(), bytes_.size());
            bytes_ = std::move(other.bytes_);
        }
        return *this;
    }
    ~SecretBytes() { wipeBytes(bytes_.data(), bytes_.size()); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace formats::rar
