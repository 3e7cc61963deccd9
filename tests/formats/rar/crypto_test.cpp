// Key derivation, password encodings and the three ciphers.

#include "formats/rar/aes_cbc.h"
#include "formats/rar/aes_kdf.h"
#include "formats/rar/key_cache.h"
#include "formats/rar/password_encoding.h"
#include "formats/rar/rar15_cipher.h"
#include "formats/rar/rar20_cipher.h"

#include "tests/support/tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace formats::rar;

// toHex gives lowercase digits without separators, so expected strings have to be written the same
// way.
std::string hex(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toHex().toStdString();
}

// Empty text means no salt at all, which is not the same as a salt of zero bytes. Other text is
// hex for at most as many bytes as a Salt holds; a shorter one leaves the remaining bytes zero.
std::optional<Salt> saltFromHex(const QString& text)
{
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    Salt salt{};
    std::copy(bytes.begin(), bytes.end(), salt.begin());
    return salt;
}

struct KdfCase {
    const char* label;
    QString password;
    const char* salt;
    const char* key;
    const char* iv;
};

// Runs the same two steps as a real password: encoding to UTF-16, then derivation. The label goes
// into the trace because both cases fail on the same lines.
void expectDerivation(const KdfCase& c)
{
    SCOPED_TRACE(c.label);
    const AesKeyIv derived = deriveAesKey(passwordUtf16le(c.password), saltFromHex(QString::fromLatin1(c.salt)));
    EXPECT_EQ(hex(derived.key.data(), 16), c.key);
    EXPECT_EQ(hex(derived.iv.data(), 16), c.iv);
}

// Two answers kept here so the derivation is checked without the shared
// fixtures: a short password, and one long enough for the in-place quirk.
TEST(AesKdf, KnownAnswers)
{
    // Each salt is 16 hex digits, 8 bytes. The second password has 30 characters, which is 60
    // bytes once encoded.
    expectDerivation({"ascii", QStringLiteral("TestPass"), "bbf48a7e681055a7", "76ff725392e0f23e9aa874c73878adff",
                      "ad6d4f46b380b35a1709d5b991b3f07b"});
    expectDerivation({"30 characters", QStringLiteral("123456789012345678901234567890"), "880cb267d67d803d",
                      "2e8b571147cb3f398facd5ba1484e239", "9d69f3447d26142e3f05f607b6f1b965"});
}

TEST(AesKdf, SharedVectors)
{
    const QString root = testsupport::fixturesDir();
    QFile file(root + "/rar/kdf-vectors.json");
    // An empty root would turn the path into an absolute one, so it is tested along with the open.
    // GTEST_SKIP leaves the test at once.
    if (root.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "shared RAR fixtures not found (kdf-vectors.json)";
    }
    const QJsonArray vectors = QJsonDocument::fromJson(file.readAll()).object()["vectors"].toArray();
    // Unreadable JSON also ends up as an empty array. Without this check the loop would run zero
    // times and the test would pass having compared nothing.
    ASSERT_FALSE(vectors.isEmpty());
    for (const QJsonValue& value : vectors) {
        const QJsonObject v = value.toObject();
        SCOPED_TRACE(v["label"].toString().toStdString());
        const SecretBytes password = passwordUtf16le(v["password"].toString());
        // The encoded password is compared before the key, so a failure shows whether the encoding
        // or the derivation went wrong.
        EXPECT_EQ(hex(password.data(), password.size()), v["password_utf16le"].toString().toStdString());
        // A null or absent salt reads as an empty string, which saltFromHex turns into no salt.
        const AesKeyIv derived = deriveAesKey(password, saltFromHex(v["salt"].toString()));
        EXPECT_EQ(hex(derived.key.data(), 16), v["key"].toString().toStdString());
        EXPECT_EQ(hex(derived.iv.data(), 16), v["iv"].toString().toStdString());
    }
}

TEST(PasswordEncoding, Utf16UsesSurrogatePairsAndKeepsAtMost127Units)
{
    const SecretBytes clef = passwordUtf16le(QString::fromUtf8("a\xF0\x9F\x94\x91")); // "a" U+1F511
    // U+1F511 less 0x10000 is 0xF511: the upper bits 0x3D give D83D, the lower ten bits 0x111 give
    // DD11. Low byte first, after 61 00 for the "a", that is 3d d8 11 dd.
    EXPECT_EQ(hex(clef.data(), clef.size()), "61003dd811dd");
    // 200 characters are cut to 127 units of two bytes each, 254 bytes.
    EXPECT_EQ(passwordUtf16le(QString(200, QLatin1Char('x'))).size(), 254u);
    EXPECT_EQ(passwordUtf16le(QString()).size(), 0u);
}

TEST(PasswordEncoding, LegacyBytesAreUtf8UpToNul)
{
    const SecretBytes latin = passwordLegacyBytes(QString::fromUtf8("p\xC3\xA4ss"));
    EXPECT_EQ(hex(latin.data(), latin.size()), "70c3a47373");
    // The QString keeps the NUL in its middle, so the cut after "ab" is made by the encoding and
    // not by the string class.
    const SecretBytes cut = passwordLegacyBytes(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    EXPECT_EQ(hex(cut.data(), cut.size()), "6162");
    // The limit counts bytes here: 300 one-byte letters leave 127.
    EXPECT_EQ(passwordLegacyBytes(QString(300, QLatin1Char('y'))).size(), 127u);
}

TEST(KeyCache, DerivesOncePerPasswordAndSalt)
{
    KeyCache cache;
    const Salt a{1, 2, 3, 4, 5, 6, 7, 8};
    const Salt b{8, 7, 6, 5, 4, 3, 2, 1};
    const AesKeyIv& first = cache.get(passwordUtf16le(QStringLiteral("pw")), a);
    // Equal addresses show a cache hit. Changing the salt, the password or the presence of a salt
    // must each lead to another object.
    EXPECT_EQ(&cache.get(passwordUtf16le(QStringLiteral("pw")), a), &first);
    EXPECT_NE(&cache.get(passwordUtf16le(QStringLiteral("pw")), b), &first);
    EXPECT_NE(&cache.get(passwordUtf16le(QStringLiteral("other")), a), &first);
    EXPECT_NE(&cache.get(passwordUtf16le(QStringLiteral("pw")), std::nullopt), &first);
    // Five calls with four distinct pairs of password and salt.
    EXPECT_EQ(cache.size(), 4u);
}

TEST(AesCbc, DecryptingInPiecesEqualsOneCall)
{
    const AesKeyIv key = deriveAesKey(passwordUtf16le(QStringLiteral("k")), std::nullopt);
    std::vector<std::uint8_t> plain(160);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> data = plain;
    AesCbcEncryptor(key).encrypt(data.data(), data.size());
    EXPECT_NE(data, plain);
    AesCbcDecryptor decryptor(key);
    // The pieces are 1, 6 and 3 blocks of 16 bytes, 160 bytes together. CBC mixes each block with
    // the ciphertext block before it, so the decryptor has to carry the last one over to the next
    // call, even though the buffer is overwritten in place.
    decryptor.decrypt(data.data(), 16);
    decryptor.decrypt(data.data() + 16, 96);
    decryptor.decrypt(data.data() + 112, 48);
    EXPECT_EQ(data, plain);
}

TEST(Rar20Cipher, RoundTripsAndChainsBlocks)
{
    // The lengths cover no password bytes, fewer than 16, exactly 16, and 43.
    for (const char* password : {"", "a", "secret", "exactly-16-bytes", "a password longer than one block of sixteen"}) {
        SCOPED_TRACE(password);
        std::vector<std::uint8_t> plain(64, 0x41); // four equal blocks
        std::vector<std::uint8_t> data = plain;
        Rar20Cipher encryptor(passwordLegacyBytes(QString::fromLatin1(password)));
        for (std::size_t at = 0; at < data.size(); at += 16) {
            encryptor.encryptBlock(data.data() + at);
        }
        // The key words change with every block: equal blocks differ.
        EXPECT_FALSE(std::equal(data.begin(), data.begin() + 16, data.begin() + 16));
        // Decryption needs a new object that starts from the password's own key state; the
        // encryptor's has moved on by four blocks.
        Rar20Cipher decryptor(passwordLegacyBytes(QString::fromLatin1(password)));
        for (std::size_t at = 0; at < data.size(); at += 16) {
            decryptor.decryptBlock(data.data() + at);
        }
        EXPECT_EQ(data, plain);
    }
}

TEST(Rar20Cipher, OtherPasswordGivesOtherBytes)
{
    std::vector<std::uint8_t> a(16, 0);
    std::vector<std::uint8_t> b(16, 0);
    Rar20Cipher(passwordLegacyBytes(QStringLiteral("one"))).encryptBlock(a.data());
    Rar20Cipher(passwordLegacyBytes(QStringLiteral("two"))).encryptBlock(b.data());
    EXPECT_NE(a, b);
}

TEST(Rar15Cipher, IsItsOwnInverseAcrossCallBoundaries)
{
    std::vector<std::uint8_t> plain(100);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> data = plain;
    Rar15Cipher(passwordLegacyBytes(QStringLiteral("pw"))).crypt(data.data(), data.size());
    EXPECT_NE(data, plain);
    Rar15Cipher decryptor(passwordLegacyBytes(QStringLiteral("pw")));
    // 33 and 67 bytes make up the 100 that were encrypted in one call, so the cipher state must
    // carry on in the middle of the data.
    decryptor.crypt(data.data(), 33);
    decryptor.crypt(data.data() + 33, 67);
    EXPECT_EQ(data, plain);

    // Two passwords that differ in one letter must not cancel each other out, as two passes with
    // the same one do.
    std::vector<std::uint8_t> other = plain;
    Rar15Cipher(passwordLegacyBytes(QStringLiteral("px"))).crypt(other.data(), other.size());
    Rar15Cipher(passwordLegacyBytes(QStringLiteral("pw"))).crypt(other.data(), other.size());
    EXPECT_NE(other, plain);
}

} // namespace
