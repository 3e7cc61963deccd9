#pragma once

// Derived AES keys per (password, salt): a derivation costs 2^18 SHA-1
// rounds and the entries of an archive often share one salt.

#include "formats/rar/aes_kdf.h"

#include <memory>
#include <utility>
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
    // Key: password bytes, then 0 (no salt) or 1 and the salt. A list: an
    // archive holds few salts, and GCC 12 warns falsely on ordered byte keys.
    std::vector<std::pair<std::vector<std::uint8_t>, std::unique_ptr<AesKeyIv>>> keys_;
};

} // namespace formats::rar
