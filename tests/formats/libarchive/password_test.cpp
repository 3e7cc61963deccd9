// Passwords and the encrypted flag: PKWARE and WinZip-AES ZIP entries with
// no, an empty, a wrong and the right password; a wrong PKWARE password that
// passes the check byte; 7z entries that libarchive cannot decrypt.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <optional>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

// The sentence occurs twice (70 bytes in all) so that deflate finds a match. zip stores an entry
// that deflate does not shrink, and then the "-9" case of PkwareCheckByteTest would test a stored
// entry.
const QByteArray kSecret = "the secret text, a few times over. the secret text, a few times over.\n";
const QByteArray kPlain = "nothing to hide\n";

enum class Cipher { Pkware, Aes };

// secret.txt encrypted with "right", then plain.txt added without a password.
QString mixedZip(const testsupport::TempDir& temp, Cipher cipher)
{
    temp.write(QStringLiteral("secret.txt"), kSecret);
    temp.write(QStringLiteral("plain.txt"), kPlain);
    if (cipher == Cipher::Pkware) {
        // -P gives the password on the command line, so zip does not wait for a prompt. The tools
        // run inside the temporary directory, which makes the bare file name the entry's name.
        mustRun("zip", {"-q", "-e", "-P", "right", "x.zip", "secret.txt"}, temp.path());
        // The second run updates the existing x.zip. It has no -e and no -P, so plain.txt goes in
        // unencrypted while secret.txt stays as it was.
        mustRun("zip", {"-q", "x.zip", "plain.txt"}, temp.path());
    } else {
        // -mem=AES256 has to be given, as 7-Zip otherwise encrypts ZIP entries with the PKWARE
        // cipher. The password is joined to -p without a space.
        mustRun("7zz", {"a", "-bd", "-tzip", "-mem=AES256", "-pright", "x.zip", "secret.txt"}, temp.path());
        mustRun("7zz", {"a", "-bd", "-tzip", "x.zip", "plain.txt"}, temp.path());
    }
    return temp.file(QStringLiteral("x.zip"));
}

struct PasswordRow {
    const char* name;
    Cipher cipher;
    // Unset and empty are two different cases: std::nullopt passes no password to openFile,
    // QString("") passes one of length zero. Neither may open the entry.
    std::optional<QString> password;
    bool opens;
};

// GoogleTest finds this function through the type's namespace and prints the row's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const PasswordRow& row, std::ostream* os)
{
    *os << row.name;
}

class ZipPasswordTest : public ::testing::TestWithParam<PasswordRow> {};

TEST_P(ZipPasswordTest, OpensTheEncryptedEntryOnlyWithTheRightPassword)
{
    const testsupport::TempDir temp;
    // Opening has to succeed in each row, also with a wrong password: a ZIP directory lists its
    // entries unencrypted, so the password matters first when the contents are read.
    OpenedArchive opened = openFile(Format::Zip, mixedZip(temp, GetParam().cipher), {GetParam().password, {}});
    ASSERT_EQ(opened.archive->entries().size(), 2u);
    const formats::Entry& secret = entryNamed(*opened.archive, QStringLiteral("secret.txt"));
    const formats::Entry& plain = entryNamed(*opened.archive, QStringLiteral("plain.txt"));
    EXPECT_TRUE(secret.isEncrypted);
    EXPECT_FALSE(plain.isEncrypted);

    if (GetParam().opens) {
        EXPECT_TRUE(writeToBytes(*opened.archive, secret) == kSecret);
    } else {
        // A try block instead of EXPECT_THROW, because the text of the error is examined too. An
        // exception of another type leaves the test body and GoogleTest reports it as a failure.
        try {
            writeToBytes(*opened.archive, secret);
            ADD_FAILURE() << "the encrypted entry was written";
        } catch (const formats::Error& error) {
            // The search makes sense for a non-empty password alone: find("") returns 0 and not
            // npos, so the PkwareEmpty and AesEmpty rows would fail here whatever the message
            // says.
            if (GetParam().password && !GetParam().password->isEmpty()) {
                EXPECT_EQ(std::string(error.what()).find(GetParam().password->toStdString()), std::string::npos)
                    << "the message shows the password: " << error.what();
            }
        }
    }
    // The plain entry is written whatever the password, also after a failure.
    EXPECT_TRUE(writeToBytes(*opened.archive, plain) == kPlain);
    // Reads the secret a second time after the plain entry, so the archive must be able to return
    // to an entry it has already passed and still have the password.
    if (GetParam().opens) {
        EXPECT_TRUE(writeToBytes(*opened.archive, secret) == kSecret);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, ZipPasswordTest,
    ::testing::Values(PasswordRow{"PkwareNone", Cipher::Pkware, std::nullopt, false},
                      PasswordRow{"PkwareEmpty", Cipher::Pkware, QString(""), false},
                      PasswordRow{"PkwareWrong", Cipher::Pkware, QStringLiteral("wrong"), false},
                      PasswordRow{"PkwareRight", Cipher::Pkware, QStringLiteral("right"), true},
                      PasswordRow{"AesNone", Cipher::Aes, std::nullopt, false},
                      PasswordRow{"AesEmpty", Cipher::Aes, QString(""), false},
                      PasswordRow{"AesWrong", Cipher::Aes, QStringLiteral("wrong"), false},
                      PasswordRow{"AesRight", Cipher::Aes, QStringLiteral("right"), true}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong password passes PKWARE's one-byte check about once in 256; the
// garbage it decrypts must still fail, by the CRC (stored) or the inflater.
class PkwareCheckByteTest : public ::testing::TestWithParam<const char*> {};

// oddArchive gets the finished ZIP and the right password, and what it returns is used as a
// password. It has to run after zip, as a collision fits the one archive it was found for.
TEST_P(PkwareCheckByteTest, WrongPasswordPassingTheCheckByteStillFails)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("secret.txt"), kSecret);
    // The parameter goes to zip as its compression level: -0 stores the data, so a checksum has to
    // catch the garbage, and -9 deflates it, so the inflater can fail first.
    mustRun("zip", {"-q", GetParam(), "-e", "-P", "right", "x.zip", "secret.txt"}, temp.path());
    const QString zip = temp.file(QStringLiteral("x.zip"));
    const QString collision = QString::fromUtf8(oddArchive(QStringLiteral("pkware-collision"), zip, {"right"}));
    // An empty result would quietly turn the next step into the empty-password case, so the test
    // stops here.
    ASSERT_FALSE(collision.isEmpty());

    OpenedArchive opened = openFile(Format::Zip, zip, {collision, {}});
    EXPECT_THROW(writeToBytes(*opened.archive, opened.archive->entries().at(0)), formats::Error);
    // The counterpart with the right password shows that the archive itself is sound, so the
    // failure above comes from the password. It is opened anew and shares no state with the failed
    // attempt.
    OpenedArchive right = openFile(Format::Zip, zip, {QStringLiteral("right"), {}});
    EXPECT_TRUE(writeToBytes(*right.archive, right.archive->entries().at(0)) == kSecret);
}

// The parameters cannot serve as test names because GoogleTest does not allow a dash in them. The
// second character, '0' or '9', picks the name.
INSTANTIATE_TEST_SUITE_P(Methods, PkwareCheckByteTest, ::testing::Values("-0", "-9"),
                         [](const auto& info) { return std::string(info.param[1] == '0' ? "Stored" : "Deflated"); });

// The flag is each entry's own, not the archive's: the first entry decides
// whether the engine asks for a password.
TEST(EncryptedFlag, IsPerEntryInEitherOrder)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("secret.txt"), kSecret);
    temp.write(QStringLiteral("plain.txt"), kPlain);
    const QString dir = temp.path();
    mustRun("zip", {"-q", "plain-first.zip", "plain.txt"}, dir);
    mustRun("zip", {"-q", "-e", "-P", "pw", "plain-first.zip", "secret.txt"}, dir);
    mustRun("zip", {"-q", "-e", "-P", "pw", "secret-first.zip", "secret.txt"}, dir);
    mustRun("zip", {"-q", "secret-first.zip", "plain.txt"}, dir);
    mustRun("7zz", {"a", "-bd", "-tzip", "-mem=AES256", "-ppw", "aes-secret-first.zip", "secret.txt"}, dir);
    // zip appends to the archive that 7zz made, so the AES entry stays first and the plain one
    // follows.
    mustRun("zip", {"-q", "aes-secret-first.zip", "plain.txt"}, dir);

    const struct {
        const char* zip;
        const char* first;
        bool firstEncrypted;
    } cases[] = {{"plain-first.zip", "plain.txt", false},
                 {"secret-first.zip", "secret.txt", true},
                 {"aes-secret-first.zip", "secret.txt", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zip);
        // No password is passed, so the flags must be readable from the listing alone.
        OpenedArchive opened = openFile(Format::Zip, temp.file(QString::fromLatin1(c.zip)));
        const auto& entries = opened.archive->entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].key, QString::fromLatin1(c.first));
        EXPECT_EQ(entries[0].isEncrypted, c.firstEncrypted);
        // Each archive holds one entry of each kind, so the second flag is the opposite of the
        // first. A flag copied from the first entry or from the whole archive would fail here.
        EXPECT_EQ(entries[1].isEncrypted, !c.firstEncrypted);
    }
}

TEST(SevenZipEncryption, EncryptedEntriesAreListedSkippedAndRefused)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("secret.txt"), kSecret);
    temp.write(QStringLiteral("plain.txt"), kPlain);
    // Twice the plain text, 32 bytes instead of 16, so the size check below notices if one plain
    // entry is written in place of the other.
    temp.write(QStringLiteral("zz-plain.txt"), kPlain + kPlain);
    // Plain, encrypted and plain again, each in a block of its own.
    mustRun("7zz", {"a", "-bd", "x.7z", "plain.txt"}, temp.path());
    // Without -mhe=on 7-Zip encrypts the contents but leaves the header readable, which is why
    // names, sizes and flags can still be listed.
    mustRun("7zz", {"a", "-bd", "-ppw", "x.7z", "secret.txt"}, temp.path());
    mustRun("7zz", {"a", "-bd", "x.7z", "zz-plain.txt"}, temp.path());

    // A password changes nothing: libarchive cannot decrypt 7z.
    for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>("pw")}) {
        OpenedArchive opened = openFile(Format::SevenZip, temp.file(QStringLiteral("x.7z")), {password, {}});
        ASSERT_EQ(opened.archive->entries().size(), 3u);
        const formats::Entry& secret = entryNamed(*opened.archive, QStringLiteral("secret.txt"));
        EXPECT_TRUE(secret.isEncrypted);
        EXPECT_EQ(secret.size, kSecret.size());
        EXPECT_FALSE(entryNamed(*opened.archive, QStringLiteral("plain.txt")).isEncrypted);

        int begins = 0;
        // Counts the entries announced as begun. The refusal must come before that, so the count
        // is compared with 0 right after the throw; the later writes go through the same callback.
        opened.archive->onEntryBegins = [&](const formats::Entry&) { ++begins; };
        EXPECT_THROW(writeToBytes(*opened.archive, secret), formats::Error);
        EXPECT_EQ(begins, 0);
        // The archive stays usable on both sides of the encrypted entry, in
        // order (skipping past it) and after starting again.
        for (const formats::Entry& entry : opened.archive->entries()) {
            if (!entry.isEncrypted) {
                EXPECT_EQ(writeToBytes(*opened.archive, entry).size(), entry.size) << entry.key.toStdString();
            }
        }
        // The loop above has already gone on to zz-plain.txt, so this asks for an earlier entry
        // and makes the archive start over.
        EXPECT_TRUE(writeToBytes(*opened.archive, entryNamed(*opened.archive, QStringLiteral("plain.txt"))) == kPlain);
    }
}

TEST(SevenZipEncryption, EncryptedHeadersFailToOpen)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("secret.txt"), kSecret);
    // -mhe=on encrypts the header as well, so there is not even a list of names to show. The
    // failure therefore comes from openFile and not from writing an entry, with or without the
    // password.
    mustRun("7zz", {"a", "-bd", "-ppw", "-mhe=on", "x.7z", "secret.txt"}, temp.path());
    for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>("pw")}) {
        EXPECT_THROW(openFile(Format::SevenZip, temp.file(QStringLiteral("x.7z")), {password, {}}), formats::Error);
    }
}

} // namespace
