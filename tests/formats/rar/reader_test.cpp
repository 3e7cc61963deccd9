// The reader on archives made by the test builder: format test, refused
// archives, passwords and ciphers, sizes, names, events, and damaged input.

#include "rar_test_util.h"

#include "formats/error.h"
#include "formats/rar/rar_archive.h"

#include "tests/support/rar_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using rartest::openRar;
using rartest::writeToBuffer;
using testsupport::buildRar;
using testsupport::RarBuildEntry;
using testsupport::RarBuildOptions;
using testsupport::RarCipher;
using testsupport::storedEntry;

// A fixed salt makes the encrypted archives the same in every run.
constexpr std::array<std::uint8_t, 8> kSalt{0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};

// Repeatable noise: the same size and seed always give the same bytes, so tests call it again for
// the expected data instead of keeping a copy. With one seed, a shorter result is the beginning of
// a longer one.
QByteArray pattern(qsizetype size, int seed = 1)
{
    QByteArray data(size, Qt::Uninitialized);
    std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after a few steps.
        // The arithmetic is unsigned and wraps at 32 bits.
        data[i] = static_cast<char>(x >> 24);
    }
    return data;
}

// Only describes an encrypted entry; the data stays plain here. The two older ciphers are chosen
// through the unpack version, 20 or 15, and take no salt, while AES keeps the version that
// storedEntry sets.
RarBuildEntry encrypted(const QByteArray& name, const QByteArray& data, RarCipher cipher, const QString& password)
{
    RarBuildEntry entry = storedEntry(name, data);
    entry.cipher = cipher;
    entry.password = password;
    if (cipher == RarCipher::Aes) {
        entry.salt = kSalt;
    } else {
        entry.unpackVersion = cipher == RarCipher::Rar20 ? 20 : 15;
    }
    return entry;
}

// Turns a failed write into its message and a successful one into an empty string, so tests can
// search the text or compare with "". Only formats::Error is caught; an index outside the list
// throws out of at() and fails the test.
std::string errorOf(formats::Archive& archive, std::size_t index)
{
    try {
        writeToBuffer(archive, archive.entries().at(index));
    } catch (const formats::Error& e) {
        return e.what();
    }
    return {};
}

// --- format test and refused archives --------------------------------------

struct ProbeCase {
    const char* label;
    QByteArray data;
    bool isRar;
};

// Names the row in test listings (the default prints raw bytes).
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.label;
}

// Two entries, so that reading the second shows that the reader stepped correctly over the first
// one's data.
QByteArray plainArchive()
{
    return buildRar({storedEntry("a.txt", "alpha"), storedEntry("dir\\b.txt", "bravo")});
}

class RarFormatTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(RarFormatTest, RecognisesRarBeforeVersion5)
{
    const ProbeCase& c = GetParam();
    formats::MemoryInputStream stream(c.data.constData(), static_cast<std::size_t>(c.data.size()));
    stream.seek(3); // the reader finds its own start
    EXPECT_EQ(formats::rar::isRar(stream), c.isRar);
    // Being recognised is not enough: the entries must also be found and read from behind whatever
    // precedes the marker. A stream that is not recognised must be refused by open as well.
    if (c.isRar) {
        rartest::OpenedRar opened = openRar(c.data);
        ASSERT_EQ(opened->entries().size(), 2u);
        EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[1]), QByteArray("bravo"));
    } else {
        EXPECT_THROW(openRar(c.data), formats::Error);
    }
}

// The stub's "Rar!" is replaced so that noise cannot form a marker by chance. In
// marker_beyond_one_mib the marker starts at offset 1048577, outside the range that is searched.
// Literals with NUL bytes need their explicit length, as QByteArray would otherwise stop at the
// first NUL.
INSTANTIATE_TEST_SUITE_P(
    Streams, RarFormatTest,
    ::testing::Values(
        ProbeCase{"plain", plainArchive(), true},
        ProbeCase{"sfx_stub", pattern(200 * 1024).replace("Rar!", "Rax!") + plainArchive(), true},
        // The stub holds the marker bytes without a main header after them.
        ProbeCase{"stub_with_false_marker", QByteArray("MZ\0\0Rar!\x1a\x07\x00junkjunkjunk", 22) + plainArchive(), true},
        ProbeCase{"marker_beyond_one_mib", QByteArray(1024 * 1024 + 1, 'x') + plainArchive(), false},
        ProbeCase{"rar5", QByteArray("Rar!\x1a\x07\x01\x00\x33\x92\xb5\xe5\x0a\x01\x05\x06\x00\x05\x01\x01\x80\x80\x00", 21), false},
        ProbeCase{"empty", QByteArray(), false},
        ProbeCase{"random", pattern(4096, 7), false},
        ProbeCase{"marker_only", QByteArray("Rar!\x1a\x07\x00", 7), false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.label); });

TEST(Open, RefusesEncryptedHeadersAndRar5WithClearMessages)
{
    RarBuildOptions headersEncrypted;
    // This main header flag says that the headers themselves are encrypted. The builder still
    // writes readable ones, so the refusal has to come from the flag.
    headersEncrypted.mainFlags = 0x0080;
    try {
        openRar(buildRar({storedEntry("a", "b")}, headersEncrypted));
        // Without this line the test would pass if open threw nothing.
        FAIL() << "headers-encrypted archive opened";
    } catch (const formats::Error& e) {
        EXPECT_NE(std::string(e.what()).find("encrypted"), std::string::npos) << e.what();
    }
    try {
        // Noise follows the marker, so the message must come from the marker alone and not from a
        // parsed RAR 5 header.
        openRar(QByteArray("Rar!\x1a\x07\x01\x00", 8) + pattern(64));
        FAIL() << "RAR 5 archive opened";
    } catch (const formats::Error& e) {
        EXPECT_NE(std::string(e.what()).find("RAR 5"), std::string::npos) << e.what();
    }
}

// The same damaged entry is used twice and only its version changes: with the default one the
// archive is refused, with 20 it opens and the content can still be read.
TEST(Open, HeaderCrcIsCheckedForNewArchivesAndToleratedForOldOnes)
{
    RarBuildEntry damaged = storedEntry("x.txt", "content");
    damaged.corruptHeaderCrc = true;
    EXPECT_THROW(openRar(buildRar({damaged})), formats::Error);

    damaged.unpackVersion = 20;
    rartest::OpenedRar opened = openRar(buildRar({damaged}));
    ASSERT_EQ(opened->entries().size(), 1u);
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[0]), QByteArray("content"));
}

TEST(Open, SkipsServiceBlocksEvenWhenFlaggedSolid)
{
    // One service block stands before the file and a solid one after it. Neither may be listed,
    // and the file's data is found only if the first block's own data is skipped along with its
    // header.
    RarBuildEntry comment = storedEntry("CMT", "a comment");
    comment.blockType = 0x7A;
    RarBuildEntry fileComment = comment;
    fileComment.solid = true;
    rartest::OpenedRar opened = openRar(buildRar({comment, storedEntry("file.txt", "data"), fileComment}));
    ASSERT_EQ(opened->entries().size(), 1u);
    EXPECT_EQ(opened->entries()[0].key, QStringLiteral("file.txt"));
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[0]), QByteArray("data"));
}

TEST(Open, ArchiveWithoutEndBlockEndsAfterItsLastEntry)
{
    RarBuildOptions noEnd;
    // The input simply stops after the last entry's data, which must count as a normal end and not
    // as a truncated archive.
    noEnd.endBlock = false;
    rartest::OpenedRar opened = openRar(buildRar({storedEntry("a", "1"), storedEntry("b", "22")}, noEnd));
    ASSERT_EQ(opened->entries().size(), 2u);
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[1]), QByteArray("22"));
}

// The builder's archives are what other readers take for RAR too, so tests
// built on them say something about real archives.
TEST(Builder, PlainArchivesReadTheSameInLibarchive)
{
    if (QStandardPaths::findExecutable(QStringLiteral("bsdtar")).isEmpty()) {
        GTEST_SKIP() << "bsdtar not installed";
    }
    // The plain name holds only question marks, so the file can turn up under its real name only
    // if the wide name was read.
    RarBuildEntry wide = storedEntry("????.txt", pattern(300, 2));
    wide.wideName = QString::fromUtf8("\xE8\xA1\xA8\xE3\x81\xA0-\xD0\xB0\xD0\xB1.txt");
    wide.extendedTime = true;
    RarBuildEntry large = storedEntry("large.bin", pattern(70000, 3));
    // Uses the 64-bit size fields although 70000 would fit without them.
    large.largeSizes = true;
    const QByteArray archive = buildRar({storedEntry("plain.txt", "plain text"), wide, large});
    testsupport::TempDir dir;
    const QString file = dir.write(QStringLiteral("built.rar"), archive);
    testsupport::mustRun(QStringLiteral("bsdtar"), {"-xf", file, "-C", dir.path()});
    EXPECT_EQ(testsupport::readAll(dir.file("plain.txt")), QByteArray("plain text"));
    // The expected data is made again from the same size and seed.
    EXPECT_EQ(testsupport::readAll(dir.file(*wide.wideName)), pattern(300, 2));
    EXPECT_EQ(testsupport::readAll(dir.file("large.bin")), pattern(70000, 3));
}

// --- passwords and ciphers ----------------------------------------------------

struct CipherCase {
    const char* label;
    RarCipher cipher;
    QString password;
};

// Names the row in test listings (the default prints raw bytes).
void PrintTo(const CipherCase& c, std::ostream* os)
{
    *os << c.label;
}

class Ciphers : public ::testing::TestWithParam<CipherCase> {};

// One archive is opened three times: with the right password, with a wrong one and with none. The
// unencrypted entry has to stay readable with a password that does not fit, and the empty
// encrypted entry shows where a wrong password differs from none.
TEST_P(Ciphers, RightPasswordGivesTheDataAndWrongOneACrcError)
{
    const CipherCase& c = GetParam();
    const QByteArray data = pattern(1000);
    const QByteArray archive
        = buildRar({storedEntry("plain.txt", "not encrypted"), encrypted("secret.bin", data, c.cipher, c.password),
                    encrypted("empty.bin", QByteArray(), c.cipher, c.password)});

    rartest::OpenedRar right = openRar(archive, c.password);
    ASSERT_EQ(right->entries().size(), 3u);
    EXPECT_FALSE(right->entries()[0].isEncrypted);
    EXPECT_TRUE(right->entries()[1].isEncrypted);
    // The second entry is read before the first, so writing must not depend on the order of the
    // entries.
    EXPECT_EQ(writeToBuffer(*right.archive, right->entries()[1]), data);
    EXPECT_EQ(writeToBuffer(*right.archive, right->entries()[0]), QByteArray("not encrypted"));

    // The suffix has to fall within the 127 units or bytes that the password encodings keep, or
    // both passwords would give the same key. The longest case has 41 + 6 = 47.
    const QString wrongPassword = c.password + QStringLiteral("-wrong");
    rartest::OpenedRar wrong = openRar(archive, wrongPassword);
    const std::string error = errorOf(*wrong.archive, 1);
    // These formats are judged by the checksum of the decrypted data, so a wrong password shows up
    // as a CRC error and not as a password error.
    EXPECT_NE(error.find("CRC error in secret.bin"), std::string::npos) << error;
    EXPECT_EQ(error.find(wrongPassword.toStdString()), std::string::npos) << "message shows the password";
    EXPECT_EQ(writeToBuffer(*wrong.archive, wrong->entries()[0]), QByteArray("not encrypted"));
    // An empty entry has nothing to decrypt: empty whatever the password.
    EXPECT_EQ(errorOf(*wrong.archive, 2), "");

    rartest::OpenedRar none = openRar(archive);
    // With no password at all, even the empty entry is refused, unlike with a wrong one.
    EXPECT_NE(errorOf(*none.archive, 1).find("password"), std::string::npos);
    EXPECT_NE(errorOf(*none.archive, 2).find("password"), std::string::npos);
}

// The non-BMP password is three Cyrillic letters and a surrogate pair, five UTF-16 units or 10
// bytes. The rar20_utf8 password has two characters that take four bytes in the legacy encoding.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Ciphers,
    ::testing::Values(CipherCase{"aes", RarCipher::Aes, QStringLiteral("TestPass")},
                      CipherCase{"aes_non_bmp", RarCipher::Aes, QString::fromUtf8("\xD0\xBF\xD0\xB0\xD1\x80\xF0\x9F\x94\x91")},
                      CipherCase{"aes_long_quirk", RarCipher::Aes, QString(41, QLatin1Char('L'))},
                      CipherCase{"rar20", RarCipher::Rar20, QStringLiteral("old secret")},
                      CipherCase{"rar20_utf8", RarCipher::Rar20, QString::fromUtf8("\xC3\xBC\xC3\xA9")},
                      CipherCase{"rar15", RarCipher::Rar15, QStringLiteral("older secret")}),
    [](const ::testing::TestParamInfo<CipherCase>& info) { return std::string(info.param.label); });

TEST(Passwords, EmptyPasswordDiffersFromNone)
{
    // 333 bytes are 20 AES blocks and 13 bytes, so the reader must also cut off the filling of the
    // last block.
    const QByteArray data = pattern(333);
    const QByteArray archive = buildRar({encrypted("e.bin", data, RarCipher::Aes, QString())});
    // A null QString inside the optional still counts as a given password; only the call without
    // the argument passes none.
    rartest::OpenedRar empty = openRar(archive, QString());
    EXPECT_EQ(writeToBuffer(*empty.archive, empty->entries()[0]), data);
    rartest::OpenedRar none = openRar(archive);
    EXPECT_NE(errorOf(*none.archive, 0).find("no password"), std::string::npos);
    rartest::OpenedRar other = openRar(archive, QStringLiteral("x"));
    EXPECT_NE(errorOf(*other.archive, 0).find("CRC error"), std::string::npos);
}

TEST(Passwords, AesWithoutSaltUsesThePasswordAlone)
{
    RarBuildEntry entry = encrypted("nosalt.bin", pattern(50), RarCipher::Aes, QStringLiteral("password"));
    // encrypted() sets a salt for AES, so it has to be taken out again here.
    entry.salt.reset();
    rartest::OpenedRar opened = openRar(buildRar({entry}), QStringLiteral("password"));
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[0]), pattern(50));
}

TEST(Passwords, UnknownEncryptionVersionIsRefused)
{
    RarBuildEntry entry = encrypted("odd.bin", pattern(20), RarCipher::Rar15, QStringLiteral("pw"));
    // Only the version is changed, to one that belongs to no known cipher. The archive still opens
    // and lists; the refusal comes when the entry is written.
    entry.unpackVersion = 13;
    rartest::OpenedRar opened = openRar(buildRar({entry}), QStringLiteral("pw"));
    EXPECT_NE(errorOf(*opened.archive, 0).find("unsupported encryption"), std::string::npos);
}

// --- sizes --------------------------------------------------------------------

TEST(Sizes, SixtyFourBitFieldsAreRead)
{
    RarBuildEntry small = storedEntry("small.bin", pattern(100));
    small.largeSizes = true;
    RarBuildEntry huge = storedEntry("huge.bin", pattern(10));
    // 5 << 30 is 0x140000000. A reader that lost the upper half would list 0x40000000, which is 1
    // GiB instead of 5.
    huge.declaredSize = 5ull << 30;
    RarBuildEntry after = storedEntry("after.txt", "still read");
    rartest::OpenedRar opened = openRar(buildRar({small, huge, after}));
    const auto& entries = opened->entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].size, 100);
    EXPECT_EQ(entries[1].size, std::int64_t{5} << 30);
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[0]), pattern(100));
    // Only ten bytes are stored, so writing must run out of data and say so.
    EXPECT_NE(errorOf(*opened.archive, 1).find("unexpected end"), std::string::npos);
    // The next header is still found, so its place must not be worked out from the declared size.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[2]), QByteArray("still read"));
}

TEST(Sizes, ImpossibleDeclaredSizeIsRefused)
{
    RarBuildEntry entry = storedEntry("x", "y");
    // All 64 bits set would read as -1 in a signed size, so the archive is refused on opening and
    // never listed.
    entry.declaredSize = ~std::uint64_t{0};
    EXPECT_THROW(openRar(buildRar({entry})), formats::Error);
}

// --- names --------------------------------------------------------------------

TEST(Names, HostileKeysAreListedAsStoredAndWritten)
{
    // The reader gives keys as they are stored, parent steps and absolute paths included, so code
    // that turns a key into a path on disk must do its own checking. Two rules apply to these
    // fields: a NUL ends the name, and bytes from host 3 that are not valid UTF-8 are read as code
    // page 437, where FF is a no-break space and C0 a box corner.
    struct {
        QByteArray field;
        std::uint8_t host;
        QString key;
    } cases[] = {
        {"..\\..\\evil.txt", 2, QStringLiteral("..\\..\\evil.txt")},
        {"../../../etc/passwd", 3, QStringLiteral("../../../etc/passwd")},
        {"/abs/path", 3, QStringLiteral("/abs/path")},
        {"C:\\Windows\\x", 2, QStringLiteral("C:\\Windows\\x")},
        {QByteArray("cut\0hidden", 10), 3, QStringLiteral("cut")},
        {"bad\xFF\xC0utf8", 3, QString::fromUtf8("bad\xC2\xA0\xE2\x94\x94utf8")},
        {"\x01\x1F\x7F", 3, QString::fromLatin1("\x01\x1F\x7F")},
        {QByteArray(), 2, QString()},
        {QByteArray(60000, 'n'), 3, QString(60000, QLatin1Char('n'))},
    };
    std::vector<RarBuildEntry> entries;
    int i = 0;
    for (const auto& c : cases) {
        // Entry k holds 10 + k bytes made with seed k, so data taken from the wrong entry would
        // differ in length as well as in content.
        RarBuildEntry entry = storedEntry(c.field, pattern(10 + i, i));
        entry.hostOs = c.host;
        entries.push_back(entry);
        ++i;
    }
    rartest::OpenedRar opened = openRar(buildRar(entries));
    ASSERT_EQ(opened->entries().size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(opened->entries()[k].key, cases[k].key);
        EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[k]), pattern(10 + static_cast<int>(k), static_cast<int>(k)));
    }
}

TEST(Names, UnicodeFlagNamesAndExtendedTimes)
{
    RarBuildEntry wide = storedEntry("????.txt", "w");
    // The emoji lies outside the BMP, so the stored name includes a surrogate pair.
    wide.wideName = QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97\xF0\x9F\x98\x80.txt");
    wide.extendedTime = true;
    RarBuildEntry utf8 = storedEntry("\xC3\xA9t\xC3\xA9.txt", "u");
    // Here the name field itself is UTF-8 and there is no separate wide name.
    utf8.utf8Flag = true;
    rartest::OpenedRar opened = openRar(buildRar({wide, utf8}));
    EXPECT_EQ(opened->entries()[0].key, *wide.wideName);
    EXPECT_EQ(opened->entries()[1].key, QString::fromUtf8("\xC3\xA9t\xC3\xA9.txt"));
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[0]), QByteArray("w"));
}

// --- writing --------------------------------------------------------------------

TEST(Write, StreamsInBoundedChunksAndReportsProgress)
{
    // 17 bytes over 3 MiB: 48 full pieces of 64 KiB and a rest whose last AES block carries a
    // single byte of data.
    const QByteArray data = pattern(3 * 1024 * 1024 + 17);
    RarBuildEntry entry = encrypted("big.bin", data, RarCipher::Aes, QStringLiteral("pw"));
    rartest::OpenedRar opened = openRar(buildRar({storedEntry("first", "1"), entry}), QStringLiteral("pw"));
    std::vector<QString> begun;
    std::vector<std::int64_t> progress;
    // Only the second entry is written, so "first" must not be announced even though it comes
    // earlier in the archive.
    opened->onEntryBegins = [&](const formats::Entry& e) { begun.push_back(e.key); };
    opened->onBytesRead = [&](std::int64_t n) { progress.push_back(n); };
    rartest::BufferOutput out;
    opened->writeEntry(opened->entries()[1], out);
    EXPECT_EQ(out.data, data);
    // The limit holds for each single write, which shows that the entry is streamed and not
    // gathered in memory first.
    EXPECT_LE(out.largestWrite, std::size_t{64 * 1024});
    EXPECT_EQ(begun, std::vector<QString>{QStringLiteral("big.bin")});
    // At least two reports mean that progress arrives during the write. They are running totals,
    // hence sorted, and the last equals the entry's size without the cipher's filling.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), data.size());
}

TEST(Write, DirectoriesForeignEntriesAndSymlinks)
{
    RarBuildEntry dir = storedEntry("folder", QByteArray());
    dir.directory = true;
    RarBuildEntry link = storedEntry("link", "target/file.txt");
    link.hostOs = 3;
    // 0xA1FF is octal 120777, the Unix mode of a symbolic link. The entry's data is the link
    // target, and writing gives that text.
    link.attributes = 0xA1FF;
    rartest::OpenedRar opened = openRar(buildRar({dir, link}));
    ASSERT_EQ(opened->entries().size(), 2u);
    EXPECT_TRUE(opened->entries()[0].isDirectory);
    EXPECT_THROW(writeToBuffer(*opened.archive, opened->entries()[0]), formats::Error);
    EXPECT_EQ(writeToBuffer(*opened.archive, opened->entries()[1]), QByteArray("target/file.txt"));

    // A copied entry is altered in two ways. Index 7 lies outside the list of two; after that the
    // index is valid but the key belongs to no entry there. Both must be refused, so an entry from
    // another archive cannot silently select the wrong data.
    formats::Entry foreign = opened->entries()[1];
    foreign.index = 7;
    EXPECT_THROW(writeToBuffer(*opened.archive, foreign), formats::Error);
    foreign.index = 1;
    foreign.key = QStringLiteral("other");
    EXPECT_THROW(writeToBuffer(*opened.archive, foreign), formats::Error);
}

TEST(Write, StoredDataIsCrcChecked)
{
    RarBuildEntry entry = storedEntry("x.bin", pattern(64));
    // Replaces the checksum in the header while the data stays intact, so the error can come only
    // from comparing the two.
    entry.crc = 0x12345678;
    rartest::OpenedRar opened = openRar(buildRar({entry}));
    EXPECT_NE(errorOf(*opened.archive, 0).find("CRC error in x.bin"), std::string::npos);
}

// --- damaged input ---------------------------------------------------------------

struct Original {
    QString key;
    QByteArray data;
};

// Whatever the damage, the reader either refuses (formats::Error) or gives
// entries of the original with their exact data; never different data
// reported as success. (A block whose type byte is hit is skipped as a block
// of another kind: its entry is then missing, the others stay right.)
void expectRefusedOrExact(const QByteArray& archive, const std::vector<Original>& original,
                          const std::optional<QString>& password)
{
    rartest::OpenedRar opened;
    try {
        opened = openRar(archive, password);
    } catch (const formats::Error&) {
        // Refusing the whole archive is one of the two allowed results.
        return;
    }
    const auto& entries = opened->entries();
    // Damage may make entries disappear, but it must not add any.
    ASSERT_LE(entries.size(), original.size());
    for (const formats::Entry& entry : entries) {
        QByteArray data;
        try {
            data = writeToBuffer(*opened.archive, entry);
        } catch (const formats::Error&) {
            // A refused entry is fine too, but the remaining ones still have to be checked.
            continue;
        }
        // Looks up by key, since a lost entry shifts the indexes. The keys in original must
        // therefore be unique.
        const auto match = std::find_if(original.begin(), original.end(),
                                        [&](const Original& o) { return o.key == entry.key; });
        // A failed ASSERT leaves only this helper; the calling test goes on with its next damaged
        // archive.
        ASSERT_NE(match, original.end()) << "unknown entry " << entry.key.toStdString() << " written";
        EXPECT_EQ(data, match->data) << "entry " << entry.key.toStdString() << " written with wrong data";
    }
}

TEST(Damage, EveryTruncationIsRefusedOrExact)
{
    const std::vector<Original> original{{"one.txt", "first entry"}, {"two.bin", pattern(100)}, {"three", pattern(40, 3)}};
    std::vector<RarBuildEntry> entries;
    for (const Original& o : original) {
        entries.push_back(storedEntry(o.key.toUtf8(), o.data));
    }
    // The middle entry is encrypted, so cuts also fall inside AES blocks, with plain entries on
    // both sides.
    entries[1].cipher = RarCipher::Aes;
    entries[1].password = QStringLiteral("pw");
    entries[1].salt = kSalt;
    const QByteArray archive = buildRar(entries);
    // Runs from the empty input up to one byte short of the whole archive, so each length is a
    // real truncation.
    for (qsizetype length = 0; length < archive.size(); ++length) {
        SCOPED_TRACE(length);
        expectRefusedOrExact(archive.left(length), original, QStringLiteral("pw"));
    }
}

TEST(Damage, EveryByteFlipIsRefusedOrExact)
{
    const std::vector<Original> original{{"a.txt", "alpha"}, {"dir\\b.bin", pattern(70)}, {"c", pattern(9, 4)}};
    std::vector<RarBuildEntry> entries;
    for (const Original& o : original) {
        entries.push_back(storedEntry(o.key.toUtf8(), o.data));
    }
    const QByteArray archive = buildRar(entries);
    for (qsizetype at = 0; at < archive.size(); ++at) {
        // Flips the lowest bit, the highest bit and then all eight: 'a', 0x61, becomes 0x60, 0xE1
        // and 0x9E.
        for (int mask : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(std::to_string(at) + " ^ " + std::to_string(mask));
            QByteArray damaged = archive;
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            // No entry is encrypted here, so each wrong byte has to be noticed without the help of
            // a password.
            expectRefusedOrExact(damaged, original, std::nullopt);
        }
    }
}

TEST(Damage, RandomGarbageAfterAMarkerNeverCrashes)
{
    // The fixed seed gives the same 300 inputs in every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        // The intact first 20 bytes give the reader a true start of an archive; 0 to 399 bytes of
        // noise then take the place of the entry headers.
        QByteArray data = plainArchive().left(20);
        const int extra = static_cast<int>(random() % 400);
        for (int i = 0; i < extra; ++i) {
            data.append(static_cast<char>(random()));
        }
        try {
            rartest::OpenedRar opened = openRar(data, QStringLiteral("pw"));
            for (const formats::Entry& entry : opened->entries()) {
                try {
                    // The result does not matter. The inner catch lets the loop go on to the next
                    // entry after a refusal, and an exception of another type would escape both
                    // handlers and fail the test.
                    writeToBuffer(*opened.archive, entry);
                } catch (const formats::Error&) {
                }
            }
        } catch (const formats::Error&) {
        }
    }
}

} // namespace
