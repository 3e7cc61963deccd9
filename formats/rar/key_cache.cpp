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
    auto found = keys_.find(id);
    if (found != keys_.end()) {
        wipeBytes(id.data(), id.size());
        return *found->second;
    }
    auto key = std::make_unique<AesKeyIv>(deriveAesKey(password, salt));
    return *keys_.emplace(std::move(id), std::move(key)).first->second;
}

} // namespace formats::rar
