// Encrypted archives through our reader, decryption and decoders together:
// with the right password every entry is what libarchive gives, with a wrong
// one no encrypted entry is written, and a damaged AES code is caught behind
// a decoder that may stop reading where its stream ends.

#include "formats/archive.h"
#include "formats/error.h"
#include "formats/libarchive/libarchive_formats.h"
#include "formats/memory_stream.h"
#include "formats/zip/zip_reader.h"
#include "first_entry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "whole_archive.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Row {
    const char* name;
    QString shell;  // makes x.zip from text.txt, random.bin, empty.txt with password pw
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

QByteArray makeArchive(const QString& shell)
{
    const testsupport::TempDir dir;
    dir.write("text.txt", ziptest::proseText(60000, 3));
    dir.write("random.bin", ziptest::randomBytes(20000, 4));
    dir.write("empty.txt", {});
    testsupport::mustRun("sh", {"-c", shell}, dir.path());
    return testsupport::readAll(dir.file("x.zip"));
}

using ziptest::written;

class EncryptedArchive : public ::testing::TestWithParam<Row> {};

TEST_P(EncryptedArchive, OursGivesWhatLibarchiveGivesAndNothingWithAWrongPassword)
{
    const QByteArray zip = makeArchive(GetParam().shell);
    formats::OpenOptions right;
    right.password = QStringLiteral("pw");
    formats::OpenOptions wrong;
    wrong.password = QStringLiteral("pv");

    formats::MemoryInputStream theirStream(zip);
    const auto theirs = formats::libarchive::open(formats::Format::Zip, theirStream, right);
    formats::MemoryInputStream ourStream(zip);
    const auto ours = formats::zip::openZip(ourStream, right);
    ASSERT_NE(ours, nullptr) << "our reader left the archive to libarchive";
    formats::MemoryInputStream wrongStream(zip);
    const auto oursWrong = formats::zip::openZip(wrongStream, wrong);
    ASSERT_NE(oursWrong, nullptr);

    ASSERT_EQ(ours->entries().size(), theirs->entries().size());
    int encrypted = 0;
    for (std::size_t i = 0; i < ours->entries().size(); ++i) {
        const formats::Entry& entry = ours->entries()[i];
        SCOPED_TRACE(entry.key.toStdString());
        EXPECT_EQ(entry.key, theirs->entries()[i].key);
        EXPECT_EQ(entry.isEncrypted, theirs->entries()[i].isEncrypted);
        const std::optional<QByteArray> mine = written(*ours, entry);
        ASSERT_TRUE(mine.has_value());
        EXPECT_EQ(mine, written(*theirs, theirs->entries()[i]));
        if (entry.isEncrypted) {
            ++encrypted;
            const std::optional<QByteArray> guessed = written(*oursWrong, oursWrong->entries()[i]);
            if (entry.size > 0) {
                EXPECT_EQ(guessed, std::nullopt);
            } else {
                // A wrong password passes PKWARE's one-byte check once in 256,
                // and an empty entry has no data to fail on: it gives nothing.
                EXPECT_TRUE(!guessed || guessed->isEmpty());
            }
        } else {
            EXPECT_EQ(written(*oursWrong, oursWrong->entries()[i]), mine);
        }
    }
    EXPECT_GT(encrypted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Zippers, EncryptedArchive,
    ::testing::Values(
        Row {"ZipPkware", "zip -q -P pw x.zip text.txt random.bin empty.txt"},
        Row {"ZipPkwareBesidePlainEntries", "zip -q -P pw x.zip text.txt && zip -q x.zip random.bin empty.txt"},
        Row {"SevenZipZipCrypto", "7zz a -bd -tzip -ppw -mem=ZipCrypto x.zip text.txt random.bin empty.txt"},
        Row {"SevenZipAes128", "7zz a -bd -tzip -ppw -mem=AES128 x.zip text.txt random.bin empty.txt"},
        Row {"SevenZipAes256", "7zz a -bd -tzip -ppw -mem=AES256 x.zip text.txt random.bin empty.txt"},
        Row {"BsdtarAes256",
             "bsdtar -c --format zip --options zip:encryption=aes256 --passphrase pw -f x.zip text.txt random.bin "
             "empty.txt"},
        Row {"BsdtarZipCrypto",
             "bsdtar -c --format zip --options zip:encryption=zipcrypt --passphrase pw -f x.zip text.txt random.bin "
             "empty.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

// A Deflate stream says where it ends; the code after the ciphertext must be
// checked all the same.
TEST(EncryptedArchive, AFlippedAesCodeBehindDeflateFailsTheEntry)
{
    QByteArray zip = makeArchive("7zz a -bd -tzip -ppw -mem=AES256 x.zip text.txt");
    const std::optional<ziptest::FirstEntry> entry = ziptest::parseFirstEntry(zip);
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->aesMethod, 8);
    const qsizetype lastCodeByte = entry->dataOffset + entry->rawSize - 1;
    zip[lastCodeByte] = char(zip[lastCodeByte] ^ 0x04);

    formats::OpenOptions options;
    options.password = QStringLiteral("pw");
    formats::MemoryInputStream stream(zip);
    const auto archive = formats::zip::openZip(stream, options);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(written(*archive, archive->entries().at(0)), std::nullopt);
}

} // namespace
