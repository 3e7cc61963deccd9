// The decryption layer over entries that zip, 7zz and bsdtar encrypted: the
// right password gives the file back, a wrong one is refused, and damage to
// an AES entry is caught by its authentication code.

#include "formats/error.h"
#include "formats/zip/entry_decryption.h"
#include "first_entry.h"
#include "memory_source.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using formats::zip::ByteSource;

enum class Tool { Zip, ZipPipe, SevenZip, Bsdtar };
enum class Damage { None, FlipMiddle, FlipLast, FlipCode, CutCode, CutCiphertext, CutHeader };
enum class Outcome { Opens, WrongPassword, FailsWhileReading };

struct Row {
    const char* name;
    Tool tool;
    const char* method;  // 7zz -mem= or bsdtar zip:encryption=; empty for zip
    QByteArray password;
    qsizetype contentSize = 70001;
    Damage damage = Damage::None;
    Outcome outcome = Outcome::Opens;
    // Reads only the recorded size and never the read that returns 0.
    bool stopAtSize = false;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

const QByteArray kUmlauts = QByteArray("p\xC3\xA4ssw\xC3\xB6rd");

// The archive `row` describes, holding one file "f.bin" with `content`.
QByteArray makeArchive(const Row& row, const QByteArray& content)
{
    const testsupport::TempDir dir;
    dir.write("f.bin", content);
    const QString password = QString::fromUtf8(row.password);
    switch (row.tool) {
    case Tool::Zip:
        testsupport::mustRun("zip", {"-q", "-0", "-P", password, "out.zip", "f.bin"}, dir.path());
        break;
    case Tool::ZipPipe: {
        // zip stores nothing it reads from stdin, but streams into a pipe.
        const testsupport::ToolResult run =
            testsupport::runTool("zip", {"-q", "-0", "-P", password, "-", "f.bin"}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return run.out;
    }
    case Tool::SevenZip:
        testsupport::mustRun("7zz", {"a", "-bd", "-tzip", "-mx0", "-p" + password, QString("-mem=") + row.method,
                                     "out.zip", "f.bin"},
                             dir.path());
        break;
    case Tool::Bsdtar:
        testsupport::mustRun("bsdtar", {"-c", "--format", "zip", "--options",
                                        QString("zip:compression=store,zip:encryption=") + row.method, "--passphrase",
                                        password, "-f", "out.zip", "f.bin"},
                             dir.path());
        break;
    }
    return testsupport::readAll(dir.file("out.zip"));
}

// The decryptor the entry needs; the constructor's checks run here.
std::unique_ptr<ByteSource> decryptor(const ziptest::FirstEntry& entry, ByteSource& raw, const QByteArray& password)
{
    if (entry.method == 99) {
        return formats::zip::makeWinZipAesDecryptor(raw, std::uint64_t(entry.rawSize), password, entry.aesStrength);
    }
    return formats::zip::makePkwareDecryptor(raw, password, entry.pkwareCheckByte());
}

QByteArray readToEnd(ByteSource& source, std::uint64_t stopAt)
{
    QByteArray out;
    unsigned char buffer[4093];  // odd, so reads end inside AES blocks
    while (std::uint64_t(out.size()) < stopAt) {
        const std::size_t n = source.read(buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        out.append(reinterpret_cast<const char*>(buffer), qsizetype(n));
    }
    return out;
}

class EntryDecryption : public ::testing::TestWithParam<Row> {};

TEST_P(EntryDecryption, GivesTheFileBackOrRefuses)
{
    const Row& row = GetParam();
    const QByteArray content = ziptest::randomBytes(row.contentSize, 7);
    const QByteArray zip = makeArchive(row, content);
    const std::optional<ziptest::FirstEntry> entry = ziptest::parseFirstEntry(zip);
    ASSERT_TRUE(entry.has_value());
    ASSERT_EQ(entry->method == 99 ? entry->aesMethod : entry->method, 0) << "stored data expected";
    ASSERT_TRUE(entry->flags & 1);
    QByteArray raw = zip.mid(entry->dataOffset, entry->rawSize);
    const qsizetype codeAt = raw.size() - 10;

    switch (row.damage) {
    case Damage::None:
        break;
    case Damage::FlipMiddle:
        raw[raw.size() / 2] = char(raw[raw.size() / 2] ^ 0x01);
        break;
    case Damage::FlipLast:
        raw[codeAt - 1] = char(raw[codeAt - 1] ^ 0x80);
        break;
    case Damage::FlipCode:
        raw[codeAt + 9] = char(raw[codeAt + 9] ^ 0x10);
        break;
    case Damage::CutCode:
        raw.truncate(codeAt + 4);
        break;
    case Damage::CutCiphertext:
        raw.truncate(codeAt - 100);
        break;
    case Damage::CutHeader:
        raw.truncate(7);
        break;
    }

    if (row.outcome == Outcome::WrongPassword) {
        // A one-byte (PKWARE) or two-byte (AES) check lets a rare wrong
        // password through; such a password must then not give the file.
        int refused = 0;
        for (int i = 0; i < 16; ++i) {
            ziptest::MemorySource source(raw, 1000);
            const QByteArray wrong = row.password + QByteArray::number(i);
            try {
                auto decrypted = decryptor(*entry, source, wrong);
                EXPECT_NE(readToEnd(*decrypted, entry->size), content) << "password " << wrong.toStdString();
            } catch (const formats::Error& error) {
                EXPECT_EQ(QByteArray(error.what()).indexOf(wrong), -1) << "the message shows the password";
                ++refused;
            }
        }
        EXPECT_GE(refused, 14);
        return;
    }

    ziptest::MemorySource source(raw, 1000);
    if (row.damage == Damage::CutHeader) {
        EXPECT_THROW(decryptor(*entry, source, row.password), formats::Error);
        return;
    }
    auto decrypted = decryptor(*entry, source, row.password);
    const std::uint64_t stopAt = row.stopAtSize ? entry->size : UINT64_MAX;
    if (row.outcome == Outcome::FailsWhileReading) {
        EXPECT_THROW(readToEnd(*decrypted, stopAt), formats::Error);
        // Later reads keep failing rather than report a clean end.
        unsigned char byte = 0;
        EXPECT_THROW(decrypted->read(&byte, 1), formats::Error);
        return;
    }
    EXPECT_EQ(readToEnd(*decrypted, stopAt), content);
}

// An entry with no data: the AES code is all there is to check, and a reader
// that knows the size is zero never reads.
TEST(EntryDecryption, AnEmptyAesEntryChecksItsCodeWhenOpened)
{
    const Row row {"Empty", Tool::SevenZip, "AES256", "pw", 0};
    const QByteArray zip = makeArchive(row, {});
    const std::optional<ziptest::FirstEntry> entry = ziptest::parseFirstEntry(zip);
    ASSERT_TRUE(entry.has_value());
    QByteArray raw = zip.mid(entry->dataOffset, entry->rawSize);
    ASSERT_EQ(raw.size(), 16 + 2 + 10);
    {
        ziptest::MemorySource source(raw, 3);
        auto decrypted = decryptor(*entry, source, "pw");
        unsigned char byte = 0;
        EXPECT_EQ(decrypted->read(&byte, 1), 0u);
    }
    raw[raw.size() - 1] = char(raw[raw.size() - 1] ^ 0x01);
    ziptest::MemorySource source(raw, 3);
    EXPECT_THROW(decryptor(*entry, source, "pw"), formats::Error);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, EntryDecryption,
    ::testing::Values(
        Row {"ZipStored", Tool::Zip, "", "pw"},
        // zip puts a data descriptor after every encrypted entry, so its
        // headers check the time; also when it streams into a pipe.
        Row {"ZipToPipe", Tool::ZipPipe, "", "pw"},
        // No descriptor: the header checks the CRC.
        Row {"SevenZipZipCrypto", Tool::SevenZip, "ZipCrypto", "pw"},
        Row {"SevenZipAes128", Tool::SevenZip, "AES128", "pw"},
        Row {"SevenZipAes192", Tool::SevenZip, "AES192", "pw"},
        Row {"SevenZipAes256", Tool::SevenZip, "AES256", "pw"},
        Row {"SevenZipAes256ReadToTheRecordedSize", Tool::SevenZip, "AES256", "pw", 70001, Damage::None,
             Outcome::Opens, true},
        Row {"OneByteFile", Tool::SevenZip, "AES128", "pw", 1},
        // zip keys with the password's bytes as given: UTF-8 here. 7zz
        // refuses non-ASCII ZIP passwords, so bsdtar makes those rows.
        Row {"ZipUtf8Password", Tool::Zip, "", kUmlauts},
        Row {"BsdtarZipCryptoUtf8Password", Tool::Bsdtar, "zipcrypt", kUmlauts},
        Row {"BsdtarAes256Utf8Password", Tool::Bsdtar, "aes256", kUmlauts},
        Row {"ZipWrongPassword", Tool::Zip, "", "pw", 70001, Damage::None, Outcome::WrongPassword},
        Row {"SevenZipZipCryptoWrongPassword", Tool::SevenZip, "ZipCrypto", "pw", 70001, Damage::None,
             Outcome::WrongPassword},
        Row {"SevenZipAes256WrongPassword", Tool::SevenZip, "AES256", "pw", 70001, Damage::None,
             Outcome::WrongPassword},
        Row {"BsdtarAes128WrongPassword", Tool::Bsdtar, "aes128", kUmlauts, 70001, Damage::None,
             Outcome::WrongPassword},
        Row {"AesFlippedCiphertextByte", Tool::SevenZip, "AES256", "pw", 70001, Damage::FlipMiddle,
             Outcome::FailsWhileReading},
        // The consumer stops at the size it was told: the code is checked anyway.
        Row {"AesFlippedLastByteReadToTheRecordedSize", Tool::SevenZip, "AES128", "pw", 70001, Damage::FlipLast,
             Outcome::FailsWhileReading, true},
        Row {"AesFlippedCodeByte", Tool::SevenZip, "AES192", "pw", 70001, Damage::FlipCode,
             Outcome::FailsWhileReading},
        Row {"AesCutInsideTheCode", Tool::SevenZip, "AES256", "pw", 70001, Damage::CutCode,
             Outcome::FailsWhileReading, true},
        Row {"AesCutInsideTheCiphertext", Tool::SevenZip, "AES256", "pw", 70001, Damage::CutCiphertext,
             Outcome::FailsWhileReading},
        Row {"PkwareCutInsideTheHeader", Tool::Zip, "", "pw", 100, Damage::CutHeader},
        Row {"AesCutInsideTheSalt", Tool::SevenZip, "AES256", "pw", 100, Damage::CutHeader}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
