// Traditional PKWARE decryption: three 32-bit keys stepped by the CRC-32
// table over every plaintext byte.

#include "formats/zip/entry_decryption.h"

#include "formats/error.h"
#include "formats/rar/secret_bytes.h"
#include "formats/zip/read_exactly.h"

#include <zlib.h>

namespace formats::zip {

namespace {

constexpr std::size_t kHeaderSize = 12;

// Each keystream byte depends on all the plaintext before it, so bytes must pass through decrypt()
// once, in order and without gaps: first the header, then the data.
class PkwareKeys {
public:
    explicit PkwareKeys(const QByteArray& password)
    {
        for (const char c : password) {
            step(static_cast<std::uint8_t>(c));
        }
    }
    PkwareKeys(const PkwareKeys&) = delete;
    PkwareKeys& operator=(const PkwareKeys&) = delete;
    ~PkwareKeys() { rar::wipeBytes(keys_, sizeof keys_); }

    void decrypt(unsigned char* data, std::size_t size)
    {
        // Keys and table in locals: the stores through `data` may alias any
        // member, which would reload them for every byte.
        const z_crc_t* const table = table_;
        std::uint32_t k0 = keys_[0];
        std::uint32_t k1 = keys_[1];
        std::uint32_t k2 = keys_[2];
        for (std::size_t i = 0; i < size; ++i) {
            // The product fits in 32 bits because t stays below 65536. With k2 = 0x34567890, t is
            // 0x7892, t * (t ^ 1) is 952740822 and the keystream byte is 0xAB.
            const std::uint32_t t = (k2 | 2) & 0xffff;
            const auto plain = static_cast<std::uint8_t>(data[i] ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
            data[i] = plain;
            // The order matters: k1 takes the new k0, and k2 the top byte of the new k1. This must
            // stay the same update as in step(), which mixes in the password.
            k0 = static_cast<std::uint32_t>(table[(k0 ^ plain) & 0xff]) ^ (k0 >> 8);
            k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
            k2 = static_cast<std::uint32_t>(table[(k2 ^ (k1 >> 24)) & 0xff]) ^ (k2 >> 8);
        }
        keys_[0] = k0;
        keys_[1] = k1;
        keys_[2] = k2;
    }

private:
    std::uint32_t crcStep(std::uint32_t crc, std::uint8_t byte) const
    {
        return static_cast<std::uint32_t>(table_[(crc ^ byte) & 0xff]) ^ (crc >> 8);
    }
    void step(std::uint8_t plain)
    {
        keys_[0] = crcStep(keys_[0], plain);
        keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
        keys_[2] = crcStep(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    }

    const z_crc_t* table_ = get_crc_table();
    // Starting values, in place before the constructor body steps the password through them.
    std::uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

class PkwareDecryptor final : public ByteSource {
public:
    PkwareDecryptor(ByteSource& raw, const QByteArray& password, std::uint8_t checkByte) : raw_(raw), keys_(password)
    {
        unsigned char header[kHeaderSize];
        readExactly(raw_, header, kHeaderSize, "the encrypted entry ends inside its encryption header");
        // Decrypting the header also moves the keys on to where the entry's data starts, so it is
        // needed even apart from the check.
        keys_.decrypt(header, kHeaderSize);
        // Only the last of the 12 bytes is compared, so about one wrong password in 256 still
        // matches.
        const bool matches = header[kHeaderSize - 1] == checkByte;
        // Wiped before the throw, since a plain array has no destructor to do it.
        rar::wipeBytes(header, kHeaderSize);
        if (!matches) {
            throw Error("the encryption header fails its password check");
        }
    }

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        const std::size_t got = raw_.read(out, size);
        // Only the bytes delivered may step the keys; running on over the rest of `out` would
        // spoil everything decrypted later.
        keys_.decrypt(out, got);
        return got;
    }

private:
    ByteSource& raw_;
    PkwareKeys keys_;
};

} // namespace

std::unique_ptr<ByteSource> makePkwareDecryptor(ByteSource& raw, const QByteArray& password, std::uint8_t checkByte)
{
    return std::make_unique<PkwareDecryptor>(raw, password, checkByte);
}

} // namespace formats::zip
