/*
 * Builds a password-dependent substitution table and four key words, then transforms 16-byte
 * blocks in place with them. Both directions share one round function and differ in the order of
 * the round keys and in which buffer holds the ciphertext. Each block's ciphertext changes the key
 * words for the next one, so blocks must be handled in stream order, and one object can follow
 * only one stream in one direction.
 */
#include "formats/rar/rar20_cipher.h"

#include "formats/rar/crc32.h"

#include <algorithm>
#include <utility>

namespace formats::rar {

namespace {

constexpr int kRounds = 32;

// The table the password's permutation starts from: a constant of the format.
constexpr std::uint8_t kInitialTable[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177, 233, 14,  88,
    219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,
    217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235, 107, 250,
    75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,
    121, 228, 61,  130, 213, 194, 174, 251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245,
    63,  11,  164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210,
    8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238, 39,  134,
    59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,  118, 26,  102, 12,  50,  132,
    22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241,
    181, 190, 77,  225, 0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184,
    160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

constexpr std::uint32_t kInitialKeys[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

std::uint32_t rotl(std::uint32_t v, int n)
{
    // n has to stay within 1 to 31, because a shift by 32 is undefined; the callers use 11 and 17.
    return (v << n) | (v >> (32 - n));
}

std::uint32_t load32(const std::uint8_t* p)
{
    // Assembles the word byte by byte, lowest first, so the result depends on neither the host's
    // byte order nor the alignment of p.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void store32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

} // namespace

Rar20Cipher::Rar20Cipher(const SecretBytes& password)
{
    std::copy(std::begin(kInitialKeys), std::end(kInitialKeys), keys_.begin());
    std::copy(std::begin(kInitialTable), std::end(kInitialTable), table_.begin());

    // The password, zero padded: pairs of its bytes drive the permutation and
    // its blocks, encrypted once, set the key words.
    std::array<std::uint8_t, 128> padded{};
    // Stopping one byte short of the buffer leaves a zero after the longest password, which the
    // pair loop reads as padded[i + 1] when the length is odd.
    const std::size_t length = std::min(password.size(), padded.size() - 1);
    std::copy(password.data(), password.data() + length, padded.begin());

    for (unsigned j = 0; j < 256; ++j) {
        for (std::size_t i = 0; i < length; i += 2) {
            unsigned n1 = crcTableEntry(static_cast<std::uint8_t>(padded[i] - j)) & 0xFF;
            const unsigned n2 = crcTableEntry(static_cast<std::uint8_t>(padded[i + 1] + j)) & 0xFF;
            // Walks n1 up to n2 modulo 256, one swap per step: from 250 to 3 takes nine swaps, and
            // equal values take none. n1 itself may pass 255, hence the masks. Swapping only
            // reorders the table, so no value is lost.
            for (unsigned k = 1; (n1 & 0xFF) != n2; ++n1, ++k) {
                std::swap(table_[n1 & 0xFF], table_[(n1 + i + k) & 0xFF]);
            }
        }
    }
    // Run for its effect on keys_, since the encrypted bytes are thrown away; the table must be
    // finished first because encryption reads it. A 20-byte password takes two blocks, the second
    // filled up with zeros, and an empty one leaves the initial keys and table as they are.
    for (std::size_t i = 0; i < length; i += kBlockSize) {
        encryptBlock(padded.data() + i);
    }
    wipeBytes(padded.data(), padded.size());
}

Rar20Cipher::~Rar20Cipher()
{
    wipeBytes(table_.data(), table_.size());
    wipeBytes(keys_.data(), sizeof keys_);
}

std::uint32_t Rar20Cipher::substitute(std::uint32_t v) const
{
    return static_cast<std::uint32_t>(table_[v & 0xFF]) | (static_cast<std::uint32_t>(table_[(v >> 8) & 0xFF]) << 8)
        | (static_cast<std::uint32_t>(table_[(v >> 16) & 0xFF]) << 16)
        | (static_cast<std::uint32_t>(table_[(v >> 24) & 0xFF]) << 24);
}

void Rar20Cipher::updateKeys(const std::uint8_t* ciphertext)
{
    for (std::size_t i = 0; i < kBlockSize; i += 4) {
        // Key word j takes in bytes j, j + 4, j + 8 and j + 12 of the block.
        for (std::size_t j = 0; j < 4; ++j) {
            keys_[j] ^= crcTableEntry(ciphertext[i + j]);
        }
    }
}

void Rar20Cipher::crypt(std::uint8_t* block, bool encrypt)
{
    // Decryption overwrites the block, yet updateKeys() needs its ciphertext afterwards, so a copy
    // is kept.
    std::uint8_t input[kBlockSize];
    std::copy(block, block + kBlockSize, input);
    std::uint32_t a = load32(block) ^ keys_[0];
    std::uint32_t b = load32(block + 4) ^ keys_[1];
    std::uint32_t c = load32(block + 8) ^ keys_[2];
    std::uint32_t d = load32(block + 12) ^ keys_[3];
    for (int round = 0; round < kRounds; ++round) {
        // The key words repeat every four rounds; decryption takes them backwards, starting with
        // keys_[3] because 31 & 3 is 3.
        const std::uint32_t key = keys_[static_cast<std::size_t>((encrypt ? round : kRounds - 1 - round) & 3)];
        const std::uint32_t ta = a ^ substitute((c + rotl(d, 11)) ^ key);
        const std::uint32_t tb = b ^ substitute((d ^ rotl(c, 17)) + key);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    // Storing c and d ahead of a and b undoes the last round's swap of halves, which lets the same
    // loop run the cipher in reverse.
    store32(block, c ^ keys_[0]);
    store32(block + 4, d ^ keys_[1]);
    store32(block + 8, a ^ keys_[2]);
    store32(block + 12, b ^ keys_[3]);
    // Both directions feed in the ciphertext, so the encrypting and decrypting key words stay in
    // step.
    updateKeys(encrypt ? block : input);
    wipeBytes(input, sizeof input);
}

void Rar20Cipher::encryptBlock(std::uint8_t* block)
{
    crypt(block, true);
}

void Rar20Cipher::decryptBlock(std::uint8_t* block)
{
    crypt(block, false);
}

} // namespace formats::rar
