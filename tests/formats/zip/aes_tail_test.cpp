// A WinZip-AES entry whose recorded size runs far past its Deflate stream:
// the authentication code covers those bytes too, though the decoder never
// needs them. The archive is 7zz's, re-encrypted here with a long tail.

#include "formats/archive.h"
#include "formats/zip/zip_reader.h"
#include "first_entry.h"
#include "library_streams.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "whole_archive.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <nettle/aes.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

namespace {

constexpr int kSalt = 16;  // AES-256
constexpr int kVerifier = 2;
constexpr int kCode = 10;
// Well past the inflater's 256 KiB input block, so that the decoder stops
// before the ciphertext does.
constexpr qsizetype kTail = 600 * 1024;

const unsigned char* bytes(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

struct Keys {
    QByteArray aes;
    QByteArray mac;
    QByteArray verifier;
};

Keys derive(const QByteArray& password, const QByteArray& salt)
{
    QByteArray derived(2 * 32 + kVerifier, '\0');
    pbkdf2_hmac_sha1(std::size_t(password.size()), bytes(password), 1000, std::size_t(salt.size()), bytes(salt),
                     std::size_t(derived.size()), reinterpret_cast<unsigned char*>(derived.data()));
    return {derived.left(32), derived.mid(32, 32), derived.right(kVerifier)};
}

// CTR with a little-endian block counter from 1; the same call both ways.
QByteArray ctr(const QByteArray& key, QByteArray data)
{
    aes256_ctx aes;
    aes256_set_encrypt_key(&aes, bytes(key));
    unsigned char counter[16] = {};
    unsigned char stream[16];
    for (qsizetype at = 0; at < data.size(); at += 16) {
        for (unsigned char& byte : counter) {
            if (++byte != 0) {
                break;
            }
        }
        aes256_encrypt(&aes, 16, stream, counter);
        for (qsizetype i = at; i < std::min(at + 16, data.size()); ++i) {
            data[i] = char(data[i] ^ stream[i - at]);
        }
    }
    return data;
}

QByteArray code(const QByteArray& key, const QByteArray& ciphertext)
{
    hmac_sha1_ctx mac;
    hmac_sha1_set_key(&mac, std::size_t(key.size()), bytes(key));
    hmac_sha1_update(&mac, std::size_t(ciphertext.size()), bytes(ciphertext));
    QByteArray digest(kCode, '\0');
    hmac_sha1_digest(&mac, kCode, reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}

struct TailedArchive {
    QByteArray original;  // the file 7zz packed
    QByteArray zip;
    qsizetype tailEnd = 0;  // offset just past the tail's ciphertext
};

// One AES-256 Deflate entry, its plaintext followed by kTail random bytes
// under a code computed over all of it; sizes and offsets moved to match.
TailedArchive makeTailedArchive()
{
    TailedArchive result;
    const testsupport::TempDir dir;
    result.original = ziptest::proseText(60000, 31);
    dir.write("text.txt", result.original);
    testsupport::mustRun("7zz", {"a", "-bd", "-tzip", "-mm=Deflate", "-mem=AES256", "-ppw", "x.zip", "text.txt"},
                         dir.path());
    const QByteArray zip = testsupport::readAll(dir.file("x.zip"));
    const std::optional<ziptest::FirstEntry> entry = ziptest::parseFirstEntry(zip);
    EXPECT_TRUE(entry && entry->aesMethod == 8 && entry->aesStrength == 3 && (entry->flags & 0x08) == 0);
    EXPECT_EQ(ziptest::getLe(zip, 0, 4), 0x04034b50u);  // the only entry, at the start
    if (!entry) {
        return result;
    }

    const QByteArray raw = zip.mid(entry->dataOffset, entry->rawSize);
    const QByteArray salt = raw.left(kSalt);
    const QByteArray ciphertext = raw.mid(kSalt + kVerifier, raw.size() - kSalt - kVerifier - kCode);
    const Keys keys = derive("pw", salt);
    // The key derivation is right when it reproduces both of 7zz's checks.
    EXPECT_EQ(keys.verifier, raw.mid(kSalt, kVerifier));
    EXPECT_EQ(code(keys.mac, ciphertext), raw.right(kCode));

    const QByteArray longer = ctr(keys.aes, ctr(keys.aes, ciphertext) + ziptest::randomBytes(kTail, 32));
    const QByteArray newRaw = raw.left(kSalt + kVerifier) + longer + code(keys.mac, longer);
    const auto grown = std::uint32_t(newRaw.size() - raw.size());
    result.zip = zip.left(entry->dataOffset) + newRaw + zip.mid(entry->dataOffset + entry->rawSize);
    result.tailEnd = entry->dataOffset + kSalt + kVerifier + longer.size();

    const qsizetype end = result.zip.size() - 22;
    const qsizetype central = ziptest::getLe(result.zip, end + 16, 4) + grown;
    ziptest::putLe(result.zip, end + 16, 4, std::uint32_t(central));
    ziptest::putLe(result.zip, 18, 4, std::uint32_t(newRaw.size()));
    ziptest::putLe(result.zip, central + 20, 4, std::uint32_t(newRaw.size()));
    return result;
}

std::optional<QByteArray> writeFirstEntry(const QByteArray& zip)
{
    formats::OpenOptions options;
    options.password = QStringLiteral("pw");
    formats::MemoryInputStream probe(zip);
    EXPECT_NE(formats::zip::openZip(probe, options), nullptr) << "our reader left the archive to libarchive";
    formats::MemoryInputStream stream(zip);
    const auto archive = formats::open(formats::Format::Zip, stream, options);
    return ziptest::written(*archive, archive->entries().at(0));
}

TEST(AesTail, BytesAfterTheStreamUnderAValidCodeStillUnpack)
{
    const TailedArchive tailed = makeTailedArchive();
    ASSERT_FALSE(tailed.zip.isEmpty());
    const std::optional<QByteArray> got = writeFirstEntry(tailed.zip);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(ziptest::sameBytes(*got, tailed.original));
}

TEST(AesTail, AFlippedByteInTheTailFailsTheEntry)
{
    TailedArchive tailed = makeTailedArchive();
    ASSERT_FALSE(tailed.zip.isEmpty());
    for (const qsizetype back : {qsizetype(1), kTail / 3}) {
        SCOPED_TRACE(back);
        QByteArray zip = tailed.zip;
        zip[tailed.tailEnd - back] = char(zip[tailed.tailEnd - back] ^ 0x20);
        EXPECT_FALSE(writeFirstEntry(zip).has_value()) << "the entry unpacked";
    }
}

} // namespace
