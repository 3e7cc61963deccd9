#pragma once

// Key derivation of RAR 2.9-4.x for AES-128-CBC: 2^18 rounds of SHA-1 over
// the password (UTF-16LE) and salt with a round counter.

#include "formats/rar/file_header.h"
#include "formats/rar/secret_bytes.h"

#include <array>
#include <cstdint>
#include <optional>

namespace formats::rar {

struct AesKeyIv {
    std::array<std::uint8_t, 16> key{};
    std::array<std::uint8_t, 16> iv{};
    ~AesKeyIv()
    {
        wipeBytes(key.data(), key.size());
        wipeBytes(iv.data(), iv.size());
    }
};

// password: UTF-16LE units (passwordUtf16le). Without a salt the seed is the
// password alone. Reproduces the archiver's SHA-1, which overwrites complete
// 64-byte blocks of its input with the message schedule: for seeds over 64
// bytes (passwords of 29+ characters) the seed changes between rounds.
AesKeyIv deriveAesKey(const SecretBytes& password, const std::optional<Salt>& salt);

} // namespace formats::rar
