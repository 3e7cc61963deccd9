/*
 * Runs Nettle's AES-128 CBC in place, in both directions. Each class keeps its expanded key and
 * current iv in its own State, and Nettle replaces that iv with the last ciphertext block of each
 * call. Pieces must therefore arrive in stream order, and a new stream needs a new object.
 */
#include "formats/rar/aes_cbc.h"

#include "formats/error.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>

namespace formats::rar {

struct AesCbcDecryptor::State {
    aes128_ctx ctx;
    std::uint8_t iv[AES_BLOCK_SIZE];
    // Clears the expanded key and the chaining value before the heap memory is given back.
    ~State()
    {
        wipeBytes(&ctx, sizeof ctx);
        wipeBytes(iv, sizeof iv);
    }
};

AesCbcDecryptor::AesCbcDecryptor(const AesKeyIv& keyIv) : state_(std::make_unique<State>())
{
    aes128_set_decrypt_key(&state_->ctx, keyIv.key.data());
    std::copy(keyIv.iv.begin(), keyIv.iv.end(), state_->iv);
}

// Defined here because deleting a State needs its full type, which the header only declares.
AesCbcDecryptor::~AesCbcDecryptor() = default;

void AesCbcDecryptor::decrypt(std::uint8_t* data, std::size_t size)
{
    if (size % AES_BLOCK_SIZE != 0) {
        throw Error("internal error: AES input is not a whole number of blocks");
    }
    cbc_decrypt(&state_->ctx, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), AES_BLOCK_SIZE, state_->iv, size,
                data, data);
}

struct AesCbcEncryptor::State {
    aes128_ctx ctx;
    std::uint8_t iv[AES_BLOCK_SIZE];
    ~State()
    {
        wipeBytes(&ctx, sizeof ctx);
        wipeBytes(iv, sizeof iv);
    }
};

AesCbcEncryptor::AesCbcEncryptor(const AesKeyIv& keyIv) : state_(std::make_unique<State>())
{
    // The encryption schedule differs from the decryptor's, so one State cannot serve both
    // directions.
    aes128_set_encrypt_key(&state_->ctx, keyIv.key.data());
    std::copy(keyIv.iv.begin(), keyIv.iv.end(), state_->iv);
}

AesCbcEncryptor::~AesCbcEncryptor() = default;

void AesCbcEncryptor::encrypt(std::uint8_t* data, std::size_t size)
{
    if (size % AES_BLOCK_SIZE != 0) {
        throw Error("internal error: AES input is not a whole number of blocks");
    }
    cbc_encrypt(&state_->ctx, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), AES_BLOCK_SIZE, state_->iv, size,
                data, data);
}

} // namespace formats::rar
