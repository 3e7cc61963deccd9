#pragma once

// The RAR 1.5 stream cipher (unpack version 15): four 16-bit key words set
// from the password's CRC-32 and bytes, stepped once per data byte. The same
// call encrypts and decrypts.

#include "formats/rar/secret_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace formats::rar {

class Rar15Cipher {
public:
    // password: 8-bit bytes (passwordLegacyBytes).
    explicit Rar15Cipher(const SecretBytes& password);
    ~Rar15Cipher();
    Rar15Cipher(const Rar15Cipher&) = delete;
    Rar15Cipher& operator=(const Rar15Cipher&) = delete;

    void crypt(std::uint8_t* data, std::size_t size);

private:
    std::array<std::uint16_t, 4> keys_{};
};

} // namespace formats::rar
