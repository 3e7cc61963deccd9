// Whole archives 7zz writes, every method it writes with and without each of
// its encryptions, through our reader: each file must be what 7zz itself
// extracts, and an encrypted file must not come out without its password.

#include "formats/archive.h"
#include "formats/zip/zip_reader.h"
#include "library_streams.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "whole_archive.h"
#include "zip_test_data.h"

#include <QDir>

#include <gtest/gtest.h>

#include <tuple>

namespace {

// The name becomes part of the test's name, so it may hold only letters, digits and underscores;
// the option is the switch 7zz gets.
struct Method {
    const char* name;
    const char* option;
};

// Empty options mean no encryption, which is what encrypts() goes by.
struct Encryption {
    const char* name;
    QStringList options;
};

using Row = std::tuple<Method, Encryption>;

// GoogleTest finds these overloads by argument type and prints the name instead of the struct's
// raw bytes.
void PrintTo(const Method& method, std::ostream* os)
{
    *os << method.name;
}

void PrintTo(const Encryption& encryption, std::ostream* os)
{
    *os << encryption.name;
}

const Method kMethods[] = {{"Deflate", "-mm=Deflate"}, {"Deflate64", "-mm=Deflate64"}, {"Bzip2", "-mm=BZip2"},
                           {"Lzma", "-mm=LZMA"},       {"Xz", "-mm=XZ"},               {"Copy", "-mm=Copy"}};
const Encryption kPlain = {"Plain", {}};
const Encryption kEncryptions[] = {{"Aes256", {"-ppw", "-mem=AES256"}},
                                   {"Aes128", {"-ppw", "-mem=AES128"}},
                                   {"ZipCrypto", {"-ppw", "-mem=ZipCrypto"}}};

// Joins both names, so Lzma with Aes256 becomes LzmaAes256. Each pair must give a different name,
// or GoogleTest rejects the suite.
std::string rowName(const testing::TestParamInfo<Row>& info)
{
    return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
}

bool encrypts(const Row& row)
{
    return !std::get<1>(row).options.isEmpty();
}

// x.zip in the folder, made by 7zz from text, random bytes (which 7zz keeps
// as Copy whatever the method), an empty file and a file in a sub-folder.
QByteArray makeArchive(const testsupport::TempDir& dir, const Row& row)
{
    dir.write("in/text.txt", ziptest::proseText(48 * 1024, 11));
    dir.write("in/random.bin", ziptest::randomBytes(12 * 1024, 12));
    dir.write("in/empty.txt", {});
    dir.write("in/sub/nested.txt", ziptest::proseText(5000, 13));
    QStringList arguments = {"a", "-bd", "-tzip", std::get<0>(row).option};
    // The input names are relative to the "in" folder 7zz runs in, so the entries carry no "in/"
    // prefix, and x.zip lies outside the folder being packed.
    arguments << std::get<1>(row).options << dir.file("x.zip") << "text.txt" << "random.bin" << "empty.txt"
              << "sub";
    testsupport::mustRun("7zz", arguments, dir.file("in"));
    return testsupport::readAll(dir.file("x.zip"));
}

// No value means that no password was given, which is a different case from a password that is an
// empty string.
formats::OpenOptions withPassword(std::optional<QString> password)
{
    formats::OpenOptions options;
    options.password = std::move(password);
    return options;
}

class EveryMethod : public testing::TestWithParam<Row> {};

TEST_P(EveryMethod, OurReaderGivesTheFilesSevenZipExtracts)
{
    const testsupport::TempDir dir;
    const QByteArray zip = makeArchive(dir, GetParam());
    // The password is passed for the plain rows too, where 7zz has no use for it, so one command
    // serves every row.
    testsupport::mustRun("7zz", {"x", "-bd", "-ppw", "-o" + dir.file("out"), dir.file("x.zip")});
    const QString out = dir.file("out");

    const formats::OpenOptions options = withPassword(QStringLiteral("pw"));
    // Opened directly first, because formats::open could succeed through libarchive and the test
    // would then say nothing about our reader. The real run gets a fresh stream, unaffected by
    // what the probe has read.
    formats::MemoryInputStream probe(zip);
    ASSERT_NE(formats::zip::openZip(probe, options), nullptr) << "our reader left the archive to libarchive";
    formats::MemoryInputStream stream(zip);
    const auto archive = formats::open(formats::Format::Zip, stream, options);

    QStringList files;
    for (const formats::Entry& entry : archive->entries()) {
        SCOPED_TRACE(entry.key.toStdString());
        if (entry.isDirectory) {
            EXPECT_TRUE(QDir(out).exists(entry.key));
            continue;
        }
        EXPECT_EQ(entry.isEncrypted, encrypts(GetParam()));
        files << entry.key;
        const std::optional<QByteArray> bytes = ziptest::written(*archive, entry);
        // Must stop the test here, as the next line dereferences the optional.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(ziptest::sameBytes(*bytes, testsupport::readAll(QDir(out).filePath(entry.key))));
    }
    // Entries come in archive order, so they are sorted before the comparison. Comparing the whole
    // lists catches a file our reader leaves out, which the loop alone would not notice.
    files.sort();
    EXPECT_EQ(files, testsupport::listFiles(out));
}

// Six methods with four encryption choices make 24 tests. The encryptions are listed one by one to
// put kPlain beside them, so a new one in kEncryptions must be added here as well.
INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod,
                         testing::Combine(testing::ValuesIn(kMethods),
                                          testing::Values(kPlain, kEncryptions[0], kEncryptions[1], kEncryptions[2])),
                         rowName);

class EveryEncryptedMethod : public testing::TestWithParam<Row> {};

// Tries the archive first with no password at all, then with each wrong one. It calls openZip
// directly, so a null result fails the test instead of another reader taking over.
TEST_P(EveryEncryptedMethod, NoEncryptedFileComesOutWithAWrongPasswordOrWithoutOne)
{
    const testsupport::TempDir dir;
    const QByteArray zip = makeArchive(dir, GetParam());
    // Near misses of "pw": another letter, another case, a trailing space, and a password that is
    // present but empty.
    const std::optional<QString> wrongPasswords[] = {QStringLiteral("pv"), QStringLiteral("PW"),
                                                     QStringLiteral("pw "), QString()};

    formats::MemoryInputStream missingStream(zip);
    const auto missing = formats::zip::openZip(missingStream, withPassword(std::nullopt));
    ASSERT_NE(missing, nullptr);
    int encryptedFiles = 0;
    for (const formats::Entry& entry : missing->entries()) {
        if (!entry.isDirectory) {
            SCOPED_TRACE(entry.key.toStdString());
            ASSERT_TRUE(entry.isEncrypted);
            ++encryptedFiles;
            EXPECT_FALSE(ziptest::written(*missing, entry).has_value()) << "it came out";
        }
    }
    // text.txt, random.bin, empty.txt and nested.txt. Without this count an archive that lists no
    // files would pass the loop untested.
    EXPECT_EQ(encryptedFiles, 4);

    const bool zipCrypto = std::get<1>(GetParam()).options.contains("-mem=ZipCrypto");
    int emptyRefusals = 0;
    for (const std::optional<QString>& password : wrongPasswords) {
        SCOPED_TRACE(password->toStdString());
        formats::MemoryInputStream stream(zip);
        const auto archive = formats::zip::openZip(stream, withPassword(password));
        ASSERT_NE(archive, nullptr);
        for (const formats::Entry& entry : archive->entries()) {
            SCOPED_TRACE(entry.key.toStdString());
            if (entry.isDirectory) {
                continue;
            }
            const std::optional<QByteArray> bytes = ziptest::written(*archive, entry);
            // An empty ZipCrypto file has nothing to check but the header's
            // one byte, which a wrong password passes once in 256: it may give
            // nothing, but not for every wrong password.
            if (zipCrypto && entry.size == 0) {
                // Counts over all the wrong passwords, since a single one may pass the check by
                // chance.
                emptyRefusals += bytes ? 0 : 1;
                EXPECT_TRUE(!bytes || bytes->isEmpty());
            } else {
                EXPECT_FALSE(bytes.has_value()) << "it came out";
            }
        }
    }
    if (zipCrypto) {
        // With a chance of 1 in 256 each, all four passwords get through about once in 4 billion
        // runs, so no refusal at all means that the check byte is not being compared.
        EXPECT_GT(emptyRefusals, 0);
    }
}

// Plain rows are left out because every file here must be encrypted; six methods with three
// encryptions make 18 tests.
INSTANTIATE_TEST_SUITE_P(Methods, EveryEncryptedMethod,
                         testing::Combine(testing::ValuesIn(kMethods), testing::ValuesIn(kEncryptions)), rowName);

} // namespace
