#pragma once

// AES-128 in CBC mode over a stream cut into pieces of any multiple of 16
// bytes: the chaining value carries over from one call to the next.

#include "formats/rar/aes_kdf.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace formats::rar {

class AesCbcDecryptor {
public:
    explicit AesCbcDecryptor(const AesKeyIv& keyIv);
    ~AesCbcDecryptor();
    AesCbcDecryptor(const AesCbcDecryptor&) = delete;
    AesCbcDecryptor& operator=(const AesCbcDecryptor&) = delete;

    // In place; size must be a multiple of 16.
    void decrypt(std::uint8_t* data, std::size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The other direction, for building test archives.
class AesCbcEncryptor {
public:
    explicit AesCbcEncryptor(const AesKeyIv& keyIv);
    ~AesCbcEncryptor();
    AesCbcEncryptor(const AesCbcEncryptor&) = delete;
    AesCbcEncryptor& operator=(const AesCbcEncryptor&) = delete;

    void encrypt(std::uint8_t* data, std::size_t size);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace formats::rar
