// WinZip-AES decryption: PBKDF2-HMAC-SHA1 keys, AES in counter mode with a
// little-endian counter starting at 1, HMAC-SHA1 over the ciphertext.

#include "formats/zip/entry_decryption.h"

#include "formats/error.h"
#include "formats/rar/secret_bytes.h"
#include "formats/zip/read_exactly.h"

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>

#include <algorithm>
#include <array>

namespace formats::zip {

namespace {

constexpr unsigned kIterations = 1000;
constexpr std::size_t kVerifierSize = 2;
// The stored code is the first 10 bytes of the 20-byte HMAC-SHA1.
constexpr std::size_t kCodeSize = 10;
constexpr std::size_t kMaxKeySize = 32;
// Keystream made per AES call: enough blocks that the call's overhead vanishes.
constexpr std::size_t kKeystreamSize = 16 * 1024;

constexpr const char* kCutShort = "the encrypted entry is cut short";

// Bytes wiped when they go out of scope, for keys on their way into contexts.
template <std::size_t N>
struct WipedArray {
    std::array<std::uint8_t, N> bytes{};
    WipedArray() = default;
    WipedArray(const WipedArray&) = delete;
    WipedArray& operator=(const WipedArray&) = delete;
    ~WipedArray() { rar::wipeBytes(bytes.data(), bytes.size()); }
};

// Takes the raw stream strictly in order: salt, verifier, ciphertext, authentication code. The
// constructor reads the first two and read() goes on from there, so nothing else may read from
// `raw` in between.
class WinZipAesDecryptor final : public ByteSource {
public:
    WinZipAesDecryptor(ByteSource& raw, std::uint64_t rawSize, const QByteArray& password, int strength) : raw_(raw)
    {
        if (strength < 1 || strength > 3) {
            throw Error("the entry names an unknown AES key length");
        }
        // Strengths 1, 2 and 3 give keys of 16, 24 and 32 bytes, with salts of 8, 12 and 16.
        keySize_ = 8 + 8 * static_cast<std::size_t>(strength);
        const std::size_t saltSize = keySize_ / 2;
        // Keeps the unsigned subtraction below from wrapping. With strength 3 and a rawSize of
        // 128, 128 - 16 - 2 - 10 leaves 100 bytes of ciphertext.
        if (rawSize < saltSize + kVerifierSize + kCodeSize) {
            throw Error("the encrypted entry is too short for its salt and authentication code");
        }
        left_ = rawSize - saltSize - kVerifierSize - kCodeSize;

        unsigned char saltAndVerifier[16 + kVerifierSize];
        readExactly(raw_, saltAndVerifier, saltSize + kVerifierSize, kCutShort);

        WipedArray<2 * kMaxKeySize + kVerifierSize> derived;
        // One derivation yields the AES key, the HMAC key and the verifier, in that order: 16 + 16
        // + 2 = 34 bytes at strength 1, and 66 at strength 3, which fills `derived` exactly.
        const std::size_t derivedSize = 2 * keySize_ + kVerifierSize;
        pbkdf2_hmac_sha1(static_cast<std::size_t>(password.size()),
                         reinterpret_cast<const std::uint8_t*>(password.constData()), kIterations, saltSize,
                         saltAndVerifier, derivedSize, derived.bytes.data());
        // Two bytes match by chance for about one wrong password in 65536; such a password shows
        // only when the authentication code is checked.
        if (!std::equal(saltAndVerifier + saltSize, saltAndVerifier + saltSize + kVerifierSize,
                        derived.bytes.data() + 2 * keySize_)) {
            throw Error("the password verifier does not match");
        }
        // Counter mode encrypts counter blocks to decrypt as well, so only encryption key
        // schedules are needed. refillKeystream() must pick the union member by the same keySize_.
        switch (keySize_) {
        case 16:
            aes128_set_encrypt_key(&keys_.aes.k128, derived.bytes.data());
            break;
        case 24:
            aes192_set_encrypt_key(&keys_.aes.k192, derived.bytes.data());
            break;
        default:
            aes256_set_encrypt_key(&keys_.aes.k256, derived.bytes.data());
            break;
        }
        hmac_sha1_set_key(&keys_.mac, keySize_, derived.bytes.data() + keySize_);

        // An empty entry may never be read: its code is checked now.
        if (left_ == 0) {
            checkCode();
        }
    }
    WinZipAesDecryptor(const WinZipAesDecryptor&) = delete;
    WinZipAesDecryptor& operator=(const WinZipAesDecryptor&) = delete;
    ~WinZipAesDecryptor() override { rar::wipeBytes(keystream_.data(), keystream_.size()); }

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        // Tested before left_, which is already 0 when the code check fails; otherwise the next
        // read would return 0 like a normal end.
        if (failed_) {
            throw Error(kBadCode);
        }
        if (left_ == 0 || size == 0) {
            return 0;
        }
        // Capped at left_ so that the code behind the ciphertext is not handed out as data.
        const std::size_t got = raw_.read(out, static_cast<std::size_t>(std::min<std::uint64_t>(size, left_)));
        if (got == 0) {
            throw Error(kCutShort);
        }
        // The code covers the ciphertext and decrypt() overwrites `out` in place, so the HMAC has
        // to come first.
        hmac_sha1_update(&keys_.mac, got, out);
        decrypt(out, got);
        left_ -= got;
        // Checked with the last bytes, not on the read after: a consumer that
        // knows the size may never make that read.
        if (left_ == 0) {
            // Earlier reads have already handed out their plaintext by now, so a consumer can rely
            // on the data only once this last read has returned.
            checkCode();
        }
        return got;
    }

private:
    static constexpr const char* kBadCode = "the encrypted entry is damaged: its authentication code does not match";

    // Unused keystream carries over to the next call, so the way reads are split does not change
    // the result. A first call with 20000 bytes uses all 16384 of one filling and 3616 of the
    // next.
    void decrypt(unsigned char* data, std::size_t size)
    {
        while (size > 0) {
            if (keystreamUsed_ == keystream_.size()) {
                refillKeystream();
            }
            const std::size_t count = std::min(size, keystream_.size() - keystreamUsed_);
            memxor(data, keystream_.data() + keystreamUsed_, count);
            keystreamUsed_ += count;
            data += count;
            size -= count;
        }
    }

    void refillKeystream()
    {
        std::uint8_t* block = keystream_.data();
        // The count runs on across refills: the first writes 1 to 1024 into its 1024 blocks, the
        // next starts at 1025.
        for (std::size_t i = 0; i < keystream_.size(); i += AES_BLOCK_SIZE, ++counter_) {
            // The counter's high eight bytes stay zero: 2^64 blocks is more than any entry.
            std::uint64_t value = counter_;
            for (std::size_t b = 0; b < 8; ++b, value >>= 8) {
                block[i + b] = static_cast<std::uint8_t>(value);
            }
            std::fill(block + i + 8, block + i + AES_BLOCK_SIZE, std::uint8_t(0));
        }
        switch (keySize_) {
        case 16:
            aes128_encrypt(&keys_.aes.k128, keystream_.size(), block, block);
            break;
        case 24:
            aes192_encrypt(&keys_.aes.k192, keystream_.size(), block, block);
            break;
        default:
            aes256_encrypt(&keys_.aes.k256, keystream_.size(), block, block);
            break;
        }
        keystreamUsed_ = 0;
    }

    // Whatever goes wrong here, no later read may report a clean end.
    void checkCode()
    {
        // Set before anything can throw, as readExactly() does when the stream ends inside the
        // code; cleared only after a match.
        failed_ = true;
        std::uint8_t stored[kCodeSize];
        readExactly(raw_, stored, kCodeSize, kCutShort);
        std::uint8_t computed[kCodeSize];
        // This call also resets the HMAC context, so the code can be computed only once, after the
        // last ciphertext byte.
        hmac_sha1_digest(&keys_.mac, kCodeSize, computed);
        if (!memeql_sec(stored, computed, kCodeSize)) {
            throw Error(kBadCode);
        }
        failed_ = false;
    }

    // Wiped by their own destructor, so also when the constructor throws.
    struct Keys {
        // keySize_ tells which member is in use; wiping the whole union covers whichever it is.
        union {
            aes128_ctx k128;
            aes192_ctx k192;
            aes256_ctx k256;
        } aes{};
        hmac_sha1_ctx mac{};
        Keys() = default;
        Keys(const Keys&) = delete;
        Keys& operator=(const Keys&) = delete;
        ~Keys()
        {
            rar::wipeBytes(&aes, sizeof aes);
            rar::wipeBytes(&mac, sizeof mac);
        }
    };

    ByteSource& raw_;
    std::size_t keySize_ = 0;
    std::uint64_t left_ = 0;  // ciphertext bytes not yet read
    Keys keys_;
    bool failed_ = false;
    std::uint64_t counter_ = 1;
    std::array<std::uint8_t, kKeystreamSize> keystream_{};
    // Starts as if used up, so that the first decrypt() call fills the buffer.
    std::size_t keystreamUsed_ = kKeystreamSize;
};

} // namespace

std::unique_ptr<ByteSource> makeWinZipAesDecryptor(ByteSource& raw, std::uint64_t rawSize, const QByteArray& password,
                                                   int strength)
{
    return std::make_unique<WinZipAesDecryptor>(raw, rawSize, password, strength);
}

} // namespace formats::zip
