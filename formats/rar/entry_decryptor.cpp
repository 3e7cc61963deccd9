/*
 * Puts three ciphers behind one EntryDecryptor interface and picks one from the entry's unpack
 * version. The password is converted first: to UTF-16LE for AES, where the key cache supplies key
 * and IV for password and salt, and to legacy bytes for the two older ciphers. Callers then feed
 * decrypt() in place, in multiples of blockSize().
 */
#include "formats/rar/entry_decryptor.h"

#include "formats/error.h"
#include "formats/rar/aes_cbc.h"
#include "formats/rar/password_encoding.h"
#include "formats/rar/rar15_cipher.h"
#include "formats/rar/rar20_cipher.h"

#include <string>

namespace formats::rar {

namespace {

class AesDecryptor final : public EntryDecryptor {
public:
    explicit AesDecryptor(const AesKeyIv& key) : cbc_(key) {}
    std::size_t blockSize() const override { return 16; }
    void decrypt(std::uint8_t* data, std::size_t size) override { cbc_.decrypt(data, size); }

private:
    AesCbcDecryptor cbc_;
};

class Rar20Decryptor final : public EntryDecryptor {
public:
    explicit Rar20Decryptor(const SecretBytes& password) : cipher_(password) {}
    std::size_t blockSize() const override { return Rar20Cipher::kBlockSize; }
    void decrypt(std::uint8_t* data, std::size_t size) override
    {
        // Stops before a tail shorter than one block, which stays in the buffer still encrypted.
        for (std::size_t at = 0; at + Rar20Cipher::kBlockSize <= size; at += Rar20Cipher::kBlockSize) {
            cipher_.decryptBlock(data + at);
        }
    }

private:
    Rar20Cipher cipher_;
};

class Rar15Decryptor final : public EntryDecryptor {
public:
    explicit Rar15Decryptor(const SecretBytes& password) : cipher_(password) {}
    // With a block size of 1 any length is a whole multiple, so no tail is dropped.
    std::size_t blockSize() const override { return 1; }
    void decrypt(std::uint8_t* data, std::size_t size) override { cipher_.crypt(data, size); }

private:
    Rar15Cipher cipher_;
};

} // namespace

std::unique_ptr<EntryDecryptor> makeEntryDecryptor(const FileHeader& header, const QString& password, KeyCache& keys)
{
    // The version alone decides; whether the entry is encrypted at all is not tested here, so the
    // caller has to know that beforehand.
    switch (header.unpVer) {
    case 29:
    case 36:
        return std::make_unique<AesDecryptor>(keys.get(passwordUtf16le(password), header.salt));
    case 20:
    case 26:
        return std::make_unique<Rar20Decryptor>(passwordLegacyBytes(password));
    case 15:
        return std::make_unique<Rar15Decryptor>(passwordLegacyBytes(password));
    default:
        throw Error("unsupported encryption for unpack version " + std::to_string(header.unpVer));
    }
}

} // namespace formats::rar
