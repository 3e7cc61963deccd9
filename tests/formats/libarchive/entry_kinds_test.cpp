// Entries that are not plain files or folders, names as stored (hostile,
// non-ASCII, Latin-1), and sparse files.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "platform/storage/file_names.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

// Looks entries up by key, so their order in the archive does not matter here, and checks three
// things for each: whether it is a folder, what writing it gives, and how often the begin event is
// raised. The archive must list entries for all ten rows, including those that cannot be written.
TEST(TarLinksAndDevices, WriteAsDocumented)
{
    const testsupport::TempDir temp;
    const QString tar = temp.file(QStringLiteral("links.tar"));
    oddArchive(QStringLiteral("tar-links"), tar);
    OpenedArchive opened = openFile(Format::Tar, tar);
    formats::Archive& archive = *opened.archive;

    // A null content and an empty one mean different things. "dir/" has nullptr and must throw,
    // while "fifo" has "" and must write successfully, giving 0 bytes, a size of 0 and one begin
    // event.
    const struct {
        const char* key;
        const char* content; // nullptr: writing throws
        bool isDirectory;
    } cases[] = {
        {"target.txt", "target content\n", false},
        {"dir/", nullptr, true},
        {"symlink", "target.txt", false},       // the link's target text
        {"hardlink", "target content\n", false}, // the earlier entry's content
        {"chained", "target content\n", false},  // a link to a link
        {"orphan", nullptr, false},               // names no entry
        {"early", nullptr, false},                // names a later entry
        {"later.txt", "later\n", false},
        {"fifo", "", false},
        {"device", "", false},
    };
    // The loop below goes from the table to the archive, so an additional entry in the archive
    // would go unnoticed without this count.
    ASSERT_EQ(archive.entries().size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const formats::Entry& entry = entryNamed(archive, QString::fromLatin1(c.key));
        EXPECT_EQ(entry.isDirectory, c.isDirectory);
        int begins = 0;
        // The handler holds a reference to this round's counter. It has to be set again before the
        // round's first write, since the handler from the round before refers to a variable that
        // no longer exists.
        archive.onEntryBegins = [&](const formats::Entry&) { ++begins; };
        // A refused entry must fail before the begin event, so that a listener never hears of an
        // entry that gives no content.
        if (c.content == nullptr) {
            EXPECT_THROW(writeToBytes(archive, entry), formats::Error);
            EXPECT_EQ(begins, 0);
        } else {
            // The listed size must match the bytes written, also for links: "symlink" has size 10,
            // the length of "target.txt", and "hardlink" has 15, the length of the earlier entry's
            // content.
            const QByteArray written = writeToBytes(archive, entry);
            EXPECT_EQ(written, QByteArray(c.content));
            EXPECT_EQ(entry.size, written.size());
            EXPECT_EQ(begins, 1);
        }
    }
}

TEST(ZipLinks, SymlinkWritesItsTarget)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("target.txt"), "target\n");
    // The target is given as a relative name, so the text held by the link is exactly
    // "target.txt", with no temporary folder in it.
    QFile::link(QStringLiteral("target.txt"), temp.file(QStringLiteral("link")));
    // With -y zip stores the link itself. Without it zip would follow the link, and "link" would
    // hold "target\n".
    mustRun("zip", {"-q", "-y", "x.zip", "link", "target.txt"}, temp.path());
    const QMap<QString, QByteArray> contents = readEverything(Format::Zip, temp.file(QStringLiteral("x.zip")));
    EXPECT_EQ(contents.value(QStringLiteral("link")), QByteArray("target.txt"));
    EXPECT_EQ(contents.value(QStringLiteral("target.txt")), QByteArray("target\n"));
}

// Keys come out as stored: splitting and refusing them is the engine's job.
struct NamesRow {
    // Also becomes the last part of the test's name, so it must be unique within a suite and made
    // of characters GoogleTest accepts there.
    const char* name;
    Format format;
    const char* kind;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as the row type. Without it a failure would print the row as raw bytes.
void PrintTo(const NamesRow& row, std::ostream* os)
{
    *os << row.name;
}

class StoredNamesTest : public ::testing::TestWithParam<NamesRow> {};

TEST_P(StoredNamesTest, HostileAndNonAsciiKeysAsStored)
{
    const testsupport::TempDir temp;
    const QString path = temp.file(QStringLiteral("names"));
    oddArchive(QString::fromLatin1(GetParam().kind), path);
    const QMap<QString, QByteArray> contents = readEverything(GetParam().format, path);
    // The maps are compared whole, so a key that was cleaned up, such as "b.txt" for
    // "a/../../b.txt", fails, as does a missing one. The last literal is split before the "d"
    // because a hex escape takes in all hex digits that follow it.
    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("../up.txt"), "up\n"},
        {QStringLiteral("/abs.txt"), "abs\n"},
        {QStringLiteral("a/../../b.txt"), "b\n"},
        {QString::fromUtf8("\xc3\xbcn\xc3\xaf c\xc3\xb8" "d\xc3\xa9.txt"), "unicode\n"},
    };
    EXPECT_EQ(contents, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, StoredNamesTest,
                         ::testing::Values(NamesRow{"Tar", Format::Tar, "tar-names"},
                                           NamesRow{"Zip", Format::Zip, "zip-names"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Names stored as bytes that are not UTF-8, or without the ZIP UTF-8 flag.
struct RawNameRow {
    const char* name;
    const char* kind;     // odd_archives.py builder
    QStringList arguments; // the name's bytes in hex, then the builder's own
    Format format;
    const char* expected; // the key; none where the key must keep the name's bytes
};

void PrintTo(const RawNameRow& row, std::ostream* os)
{
    *os << row.name;
}

class RawNamesTest : public ::testing::TestWithParam<RawNameRow> {};

TEST_P(RawNamesTest, DecodeAsTheirWritersMeantThem)
{
    const testsupport::TempDir temp;
    const QString path = temp.file(QStringLiteral("raw"));
    oddArchive(QString::fromLatin1(GetParam().kind), path, GetParam().arguments);
    const QMap<QString, QByteArray> contents = readEverything(GetParam().format, path);
    ASSERT_EQ(contents.size(), 1);
    const QString key = contents.firstKey();
    if (GetParam().expected != nullptr) {
        EXPECT_EQ(key, QString::fromUtf8(GetParam().expected));
    } else {
        const QByteArray bytes = QByteArray::fromHex(GetParam().arguments.front().toLatin1());
        EXPECT_TRUE(storage::fileNameBytes(key) == bytes);
        // Every valid character is itself; the one stray byte alone is escaped.
        EXPECT_EQ(key.size(), QString::fromUtf8(bytes).size());
        EXPECT_TRUE(key.endsWith(QStringLiteral(".txt")));
    }
    EXPECT_TRUE(contents.first() == "raw name\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, RawNamesTest,
    ::testing::Values(
        // CP437, the code page the ZIP format names: "Ölfässer.txt" from a Windows zipper.
        RawNameRow{"ZipCp437", "zip-raw-name", {"996c6684737365722e747874"}, Format::Zip, "Ölfässer.txt"},
        RawNameRow{"ZipLatin1ByteIsCp437", "zip-raw-name", {"636166e92e747874"}, Format::Zip, "cafΘ.txt"},
        // Valid UTF-8 without the flag stays UTF-8.
        RawNameRow{"ZipUtf8WithoutFlag", "zip-raw-name", {"636166c3a92e747874"}, Format::Zip, "café.txt"},
        // Shift-JIS "表" is 0x95 0x5C: its trail byte is no backslash.
        RawNameRow{"ZipShiftJisTrailBackslash", "zip-raw-name", {"955c2e747874"}, Format::Zip, "表.txt"},
        RawNameRow{"ZipShiftJisFolder", "zip-raw-name", {"955c2f612e747874"}, Format::Zip, "表/a.txt"},
        // TAR keeps the bytes; only the byte that is not UTF-8 is escaped.
        RawNameRow{"GnuTarLatin1", "tar-raw-name", {"636166e92e747874", "gnu"}, Format::Tar, nullptr},
        RawNameRow{"PaxBinaryName", "tar-raw-name", {"64c3a9ff6ac3a02e747874", "pax"}, Format::Tar, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Holes come out as zeros, a trailing one included, so the file has its length.
class SparseTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SparseTest, HolesAreWrittenAsZeros)
{
    const testsupport::TempDir temp;
    // Builds the full 5 MiB image in memory: "middle" at 1 MiB, "end" at 3 MiB, zeros elsewhere.
    // Each replacement is as long as what it replaces, so the length stays 5242880.
    QByteArray expected(5 * 1024 * 1024, '\0');
    expected.replace(1024 * 1024, 6, "middle");
    expected.replace(3 * 1024 * 1024, 3, "end");
    // Seeking past the end and then writing leaves a gap that reads as zeros, and the final
    // truncate extends the file past "end" to make the trailing one. The offsets must match those
    // in expected.
    mustRun("python3",
            {"-c", "f = open('sparse.bin', 'wb'); f.seek(1 << 20); f.write(b'middle'); f.seek(3 << 20); "
                   "f.write(b'end'); f.truncate(5 << 20)"},
            temp.path());
    // The parameter holds several options in one string, but tar needs them as separate arguments.
    // "-cf" goes last so that the archive name follows it directly.
    QStringList arguments = QString::fromLatin1(GetParam()).split(QLatin1Char(' '));
    arguments << QStringLiteral("-cf") << QStringLiteral("x.tar") << QStringLiteral("sparse.bin");
    mustRun("tar", arguments, temp.path());
    // Stored in full, the file would make an archive of over 5 MiB. Stopping here keeps the test
    // from passing on an archive that has no holes to restore.
    ASSERT_LT(QFileInfo(temp.file(QStringLiteral("x.tar"))).size(), 1024 * 1024) << "tar stored no holes";

    OpenedArchive opened = openFile(Format::Tar, temp.file(QStringLiteral("x.tar")));
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    std::int64_t last = 0;
    // The handler gets a running count, so keeping the latest value is enough. At the end it must
    // be the expanded 5242880, not the few bytes stored in the archive.
    opened.archive->onBytesRead = [&](std::int64_t bytes) { last = bytes; };
    EXPECT_TRUE(writeToBytes(*opened.archive, opened.archive->entries()[0]) == expected);
    EXPECT_EQ(last, expected.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, SparseTest,
                         ::testing::Values("--sparse", "--sparse --format=pax --sparse-version=1.0",
                                           "--sparse --format=pax --sparse-version=0.1"),
                         [](const auto& info) {
                             // Copied into a std::string first, because == on two const char
                             // pointers would compare addresses. Test names may not contain a dot,
                             // so the version's digits are taken from the last three characters:
                             // "1.0" gives "Pax10" and "0.1" gives "Pax01".
                             const std::string text = info.param;
                             return text == "--sparse" ? std::string("GnuOld")
                                                       : "Pax" + std::string(text.substr(text.size() - 3, 1))
                                                             + text.substr(text.size() - 1);
                         });

} // namespace

namespace {

// The header-only pass that lists the entries lands where reading the data
// does, so a sparse entry is followed by the next real entry.
struct SparseListingRow {
    const char* name;
    const char* command; // makes x.tar of sparse.bin and after.txt
};

void PrintTo(const SparseListingRow& row, std::ostream* os)
{
    *os << row.name;
}

class SparseListingTest : public ::testing::TestWithParam<SparseListingRow> {};

TEST_P(SparseListingTest, TheEntryAfterASparseOneIsListedAndWritten)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("after.txt"), "after\n");
    mustRun("python3",
            {"-c", "f = open('sparse.bin', 'wb')\nfor i in range(8):\n    f.seek(i << 16); f.write(b'region %d' % i)\n"
                   "f.truncate(9 << 16)"},
            temp.path());
    mustRun("sh", {"-c", QString::fromLatin1(GetParam().command)}, temp.path());
    const QMap<QString, QByteArray> contents = readEverything(Format::Tar, temp.file(QStringLiteral("x.tar")));
    EXPECT_EQ(contents.keys(), QStringList({"after.txt", "sparse.bin"}));
    EXPECT_TRUE(contents.value("after.txt") == "after\n");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SparseListingTest,
    ::testing::Values(SparseListingRow{"GnuManyRegions", "tar --format=gnu -S -cf x.tar sparse.bin after.txt"},
                      SparseListingRow{"Pax00", "tar --format=pax --sparse-version=0.0 -S -cf x.tar sparse.bin after.txt"},
                      SparseListingRow{"Pax01", "tar --format=pax --sparse-version=0.1 -S -cf x.tar sparse.bin after.txt"},
                      SparseListingRow{"Pax10", "tar --format=pax --sparse-version=1.0 -S -cf x.tar sparse.bin after.txt"},
                      SparseListingRow{"SunHolesData", "python3 " ODD_ARCHIVES_SCRIPT " tar-sparse-map x.tar"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
