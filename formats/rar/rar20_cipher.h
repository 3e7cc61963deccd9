#pragma once

// The RAR 2.0 block cipher (unpack versions 20 and 26): 16-byte blocks, 32
// rounds over a substitution table that the password permutes, and four key
// words that every block's ciphertext updates.

#include "formats/rar/secret_bytes.h"

#include <array>
#include <cstdint>

namespace formats::rar {

class Rar20Cipher {
public:
    // password: 8-bit bytes (passwordLegacyBytes), at most 127 are used.
    explicit Rar20Cipher(const SecretBytes& password);
    ~Rar20Cipher();
    Rar20Cipher(const Rar20Cipher&) = delete;
    Rar20Cipher& operator=(const Rar20Cipher&) = delete;

    static constexpr std::size_t kBlockSize = 16;

    void encryptBlock(std::uint8_t* block);
    void decryptBlock(std::uint8_t* block);

private:
    std::uint32_t substitute(std::uint32_t value) const;
    void crypt(std::uint8_t* block, bool encrypt);
    void updateKeys(const std::uint8_t* ciphertext);

    std::array<std::uint8_t, 256> table_{};
    std::array<std::uint32_t, 4> keys_{};
};

} // namespace formats::rar
