#include "formats/rar/aes_kdf.h"

#include <nettle/sha1.h>

#include <cstring>
#include <vector>

namespace formats::rar {

namespace {

constexpr std::uint32_t kRounds = 0x40000;
constexpr std::size_t kBlock = 64;

std::uint32_t rol1(std::uint32_t v)
{
    return (v << 1) | (v >> 31);
}

// What the archiver's SHA-1 leaves in a block it hashed in place: the last
// sixteen words of the message schedule, in host (little-endian) order.
void overwriteWithSchedule(std::uint8_t* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = block + 4 * i;
        w[i] = (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16)
            | (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
    }
    for (int t = 16; t < 80; ++t) {
        w[t & 15] = rol1(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15]);
    }
    for (int i = 0; i < 16; ++i) {
        std::uint8_t* p = block + 4 * i;
        p[0] = static_cast<std::uint8_t>(w[i]);
        p[1] = static_cast<std::uint8_t>(w[i] >> 8);
        p[2] = static_cast<std::uint8_t>(w[i] >> 16);
        p[3] = static_cast<std::uint8_t>(w[i] >> 24);
    }
}

// The rounds depend on nothing an archive controls but the seed length;
// fuzzing coverage inside them only makes every run ten times slower.
#if defined(__clang__)
#define VELMOR_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define VELMOR_NO_COVERAGE
#endif

} // namespace

VELMOR_NO_COVERAGE AesKeyIv deriveAesKey(const SecretBytes& password, const std::optional<Salt>& salt)
{
    std::vector<std::uint8_t> seed(password.bytes());
    if (salt) {
        seed.insert(seed.end(), salt->begin(), salt->end());
    }
    AesKeyIv result;
    sha1_ctx ctx;
    sha1_init(&ctx);
    std::uint64_t total = 0; // bytes hashed so far, for the position in the block buffer
    std::uint8_t digest[SHA1_DIGEST_SIZE];
    std::uint8_t* const seedBytes = seed.data();
    const std::size_t seedSize = seed.size();
    for (std::uint32_t i = 0; i < kRounds; ++i) {
        sha1_update(&ctx, seedSize, seedBytes);
        // Blocks the archiver hashed straight from the seed buffer: after the
        // first one that completes its internal buffer, each whole block left.
        const std::size_t buffered = static_cast<std::size_t>(total % kBlock);
        if (buffered + seedSize >= kBlock) {
            for (std::size_t at = kBlock - buffered; at + kBlock <= seedSize; at += kBlock) {
                overwriteWithSchedule(seedBytes + at);
            }
        }
        total += seedSize;
        const std::uint8_t counter[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                                         static_cast<std::uint8_t>(i >> 16)};
        sha1_update(&ctx, sizeof counter, counter);
        total += sizeof counter;
        if (i % (kRounds / 16) == 0) {
            sha1_ctx copy = ctx;
            sha1_digest(&copy, sizeof digest, digest);
            result.iv[i / (kRounds / 16)] = digest[19];
        }
    }
    sha1_digest(&ctx, sizeof digest, digest);
    for (int word = 0; word < 4; ++word) {
        for (int b = 0; b < 4; ++b) {
            result.key[static_cast<std::size_t>(word * 4 + b)] = digest[word * 4 + 3 - b];
        }
    }
    wipeBytes(digest, sizeof digest);
    wipeBytes(seed.data(), seed.size());
    wipeBytes(&ctx, sizeof ctx);
    return result;
}

} // namespace formats::rar
