#pragma once

// Derived AES keys per (password, salt): a derivation costs 2^18 SHA-1
// rounds and the entries of an archive often share one salt.

#include "formats/rar/aes_kdf.h"

#include <map>
#include <memory>
#include <vector>

namespace formats::rar {

class KeyCache {
public:
    KeyCache() = default;
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;
    ~KeyCache();

    const AesKeyIv& get(const SecretBytes& password, const std::optional<Salt>& salt);
    std::size_t size() const { return keys_.size(); }

private:
    // Key: password bytes, then 0 (no salt) or 1 and the salt.
    std::map<std::vector<std::uint8_t>, std::unique_ptr<AesKeyIv>> keys_;
};

} // namespace formats::rar
