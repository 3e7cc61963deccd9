/*
 * Looks up a derived key by a byte string built from the password and salt, and derives it on the
 * first miss. The byte strings contain the password, so they are wiped after a hit and on
 * destruction.
 */
#include "formats/rar/key_cache.h"

namespace formats::rar {

KeyCache::~KeyCache()
{
    for (auto& [id, key] : keys_) {
        wipeBytes(const_cast<std::uint8_t*>(id.data()), id.size());
    }
}

const AesKeyIv& KeyCache::get(const SecretBytes& password, const std::optional<Salt>& salt)
{
    std::vector<std::uint8_t> id(password.bytes());
    id.push_back(salt ? 1 : 0);
    if (salt) {
        id.insert(id.end(), salt->begin(), salt->end());
    }
    for (const auto& [known, key] : keys_) {
        if (known == id) {
            wipeBytes(id.data(), id.size());
            return *key;
        }
    }
    // Held by pointer, so references returned earlier stay valid when the list grows.
    auto key = std::make_unique<AesKeyIv>(deriveAesKey(password, salt));
    keys_.emplace_back(std::move(id), std::move(key));
    return *keys_.back().second;
}

} // namespace formats::rar
