/*
 * Derives four 16-bit key words from a password and uses them to make one keystream byte per data
 * byte, XORed in place. The words run on from one crypt() call to the next, so data may come in
 * pieces of any size but has to come in order, and starting over takes a new object.
 */
#include "formats/rar/rar15_cipher.h"

#include "formats/rar/crc32.h"

namespace formats::rar {

namespace {

std::uint16_t rotr16(std::uint16_t v)
{
    return static_cast<std::uint16_t>((v >> 1) | (v << 15));
}

} // namespace

Rar15Cipher::Rar15Cipher(const SecretBytes& password)
{
    // The CRC register without its final inversion.
    const std::uint32_t crc = ~crc32Of(password.data(), password.size());
    keys_[0] = static_cast<std::uint16_t>(crc);
    keys_[1] = static_cast<std::uint16_t>(crc >> 16);
    keys_[2] = 0;
    keys_[3] = 0;
    for (std::size_t i = 0; i < password.size(); ++i) {
        const std::uint8_t p = password.data()[i];
        const std::uint32_t t = crcTableEntry(p);
        keys_[2] = static_cast<std::uint16_t>(keys_[2] ^ p ^ t);
        // Low table half is XORed in, high half is added; the sum wraps at 65536.
        keys_[3] = static_cast<std::uint16_t>(keys_[3] + p + (t >> 16));
    }
}

Rar15Cipher::~Rar15Cipher()
{
    wipeBytes(keys_.data(), sizeof keys_);
}

void Rar15Cipher::crypt(std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        keys_[0] = static_cast<std::uint16_t>(keys_[0] + 0x1234);
        // Bits 1 to 8 pick the entry: 0x0246 gives 0x46 >> 1 = 0x23.
        const std::uint32_t t = crcTableEntry(static_cast<std::uint8_t>((keys_[0] & 0x1FE) >> 1));
        keys_[1] = static_cast<std::uint16_t>(keys_[1] ^ t);
        keys_[2] = static_cast<std::uint16_t>(keys_[2] - (t >> 16));
        keys_[0] = static_cast<std::uint16_t>(keys_[0] ^ keys_[2]);
        keys_[3] = static_cast<std::uint16_t>(rotr16(keys_[3]) ^ keys_[1]);
        keys_[3] = rotr16(keys_[3]);
        keys_[0] = static_cast<std::uint16_t>(keys_[0] ^ keys_[3]);
        data[i] ^= static_cast<std::uint8_t>(keys_[0] >> 8);
    }
}

} // namespace formats::rar
