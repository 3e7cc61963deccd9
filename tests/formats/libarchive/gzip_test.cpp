// GZip: one entry named from the header or from the archive's file name, its
// content exactly one gzip layer down, members and trailing bytes as gunzip
// takes them.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "platform/storage/storage_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

const QByteArray kContent = "gzip content\n";

// The file on disk has the same name in every row; archiveName is only what the reader is told, so
// a key derived from it cannot have come from the path.
struct NamingRow {
    const char* name;
    bool storeName; // gzip without -n
    const char* archiveName;
    const char* expectedKey;
};

void PrintTo(const NamingRow& row, std::ostream* os)
{
    *os << row.name;
}

class GZipNamingTest : public ::testing::TestWithParam<NamingRow> {};

TEST_P(GZipNamingTest, NamesTheSingleEntry)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("stored-name.txt"), kContent);
    // With -N gzip stores the input's name in the header, with -n it leaves it out. The output is
    // stored-name.txt.gz both ways.
    mustRun("gzip", {GetParam().storeName ? "-N" : "-n", "stored-name.txt"}, temp.path());
    const QString path = temp.file(QStringLiteral("stored-name.txt.gz"));

    OpenedArchive opened =
        openFile(Format::GZip, path, {std::nullopt, QString::fromUtf8(GetParam().archiveName)});
    // Stops here on an empty list, where front() would be undefined.
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    const formats::Entry& entry = opened.archive->entries().front();
    EXPECT_EQ(entry.key, QString::fromUtf8(GetParam().expectedKey));
    EXPECT_FALSE(entry.isDirectory);
    EXPECT_FALSE(entry.isEncrypted);
    EXPECT_TRUE(writeToBytes(*opened.archive, entry) == kContent);
}

// The stored name goes before the archive's name. Without one, the last extension is dropped
// whatever it is, except that tgz turns into tar; a name without an extension stays whole, and an
// empty one gives "data".
INSTANTIATE_TEST_SUITE_P(
    Names, GZipNamingTest,
    ::testing::Values(NamingRow{"HeaderNameWins", true, "other.gz", "stored-name.txt"},
                      NamingRow{"NoHeaderNameDropsGz", false, "report.txt.gz", "report.txt"},
                      NamingRow{"NoHeaderNameTgzBecomesTar", false, "backup.tgz", "backup.tar"},
                      NamingRow{"NoHeaderNameAnyExtension", false, "notes.z", "notes"},
                      NamingRow{"NoHeaderNameNoExtension", false, "plain", "plain"},
                      NamingRow{"NoHeaderNameNonAscii", false, "r\xc3\xa9sum\xc3\xa9.gz", "r\xc3\xa9sum\xc3\xa9"},
                      NamingRow{"NoHeaderNameNoArchiveName", false, "", "data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GZipContent, TarGzGivesTheTarFile)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), kContent);
    mustRun("tar", {"cf", "x.tar", "a.txt"}, temp.path());
    // The -k keeps x.tar on disk, which the last line needs for the comparison.
    mustRun("gzip", {"-k", "x.tar"}, temp.path());
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("x.tar.gz")), {std::nullopt, "x.tar.gz"});
    // The key shows that the TAR is handed out as one file and not listed as a.txt; the check also
    // guards first() against an empty map.
    ASSERT_EQ(contents.keys(), QStringList{QStringLiteral("x.tar")});
    EXPECT_TRUE(contents.first() == fileBytes(temp.file(QStringLiteral("x.tar"))));
}

TEST(GZipContent, OneLayerOfAGzippedGzip)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), kContent);
    mustRun("gzip", {"-k", "a.txt"}, temp.path());
    // gzip stores its input's name, a.txt.gz, in the outer header, so the key expected below is
    // that name and not "twice". Unpacking both layers would give the plain text instead.
    mustRun("sh", {"-c", "gzip -c a.txt.gz > twice.gz"}, temp.path());
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("twice.gz")), {std::nullopt, "twice.gz"});
    ASSERT_EQ(contents.keys(), QStringList{QStringLiteral("a.txt.gz")});
    EXPECT_TRUE(contents.first() == fileBytes(temp.file(QStringLiteral("a.txt.gz"))));
}

// Concatenated members and zero padding after the last one are read as
// gunzip reads them, and pass the integrity check.
struct LayoutRow {
    const char* name;
    const char* script; // makes x.gz from a.txt and b.txt
    QByteArray expected;
};

void PrintTo(const LayoutRow& row, std::ostream* os)
{
    *os << row.name;
}

class GZipLayoutTest : public ::testing::TestWithParam<LayoutRow> {};

TEST_P(GZipLayoutTest, ReadsAsGunzipDoes)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "first member\n");
    // The TwoMembers row calls patternData with the same arguments for its expected bytes; change
    // both together.
    temp.write(QStringLiteral("b.txt"), patternData(300 * 1024, 4));
    mustRun("sh", {"-c", QString::fromLatin1(GetParam().script)}, temp.path());
    // The trailing true hides gzip's exit status, so mustRun does not judge it and only the output
    // counts.
    const QByteArray gunzipped = mustRun("sh", {"-c", "gzip -dc x.gz; true"}, temp.path());
    // Checks the fixture against gunzip first, so that a later mismatch points at the reader and
    // not at the script.
    ASSERT_TRUE(gunzipped == GetParam().expected) << "the fixture is not what gunzip reads";
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("x.gz")), {std::nullopt, "x.gz"});
    ASSERT_EQ(contents.size(), 1);
    EXPECT_TRUE(contents.first() == GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GZipLayoutTest,
    ::testing::Values(LayoutRow{"TwoMembers", "gzip -c a.txt > x.gz && gzip -c b.txt >> x.gz",
                                QByteArray("first member\n") + patternData(300 * 1024, 4)},
                      LayoutRow{"ZeroPaddingAfterTheMember", "gzip -c a.txt > x.gz && head -c 1000 /dev/zero >> x.gz",
                                QByteArray("first member\n")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The declared size is what the members hold, so a size test means the same
// as for the other formats.
struct SizeRow {
    const char* name;
    const char* script; // makes x.gz from a.txt (13 bytes) and b.txt
    // Bytes after decompression, summed over the members; padding adds nothing.
    qint64 size;
};

void PrintTo(const SizeRow& row, std::ostream* os)
{
    *os << row.name;
}

class GZipSizeTest : public ::testing::TestWithParam<SizeRow> {};

TEST_P(GZipSizeTest, DeclaresWhatTheMembersHold)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "first member\n");
    temp.write(QStringLiteral("b.txt"), patternData(300 * 1024, 4));
    // Input for the two rows that hold only empty members.
    temp.write(QStringLiteral("empty"), QByteArray());
    mustRun("sh", {"-c", QString::fromLatin1(GetParam().script)}, temp.path());
    OpenedArchive opened = openFile(Format::GZip, temp.file(QStringLiteral("x.gz")), {std::nullopt, "x.gz"});
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    const formats::Entry& entry = opened.archive->entries().front();
    // The size is read before anything is written, so it is what opening the archive found; the
    // next line compares the bytes really written with the same number.
    EXPECT_EQ(entry.size, GetParam().size);
    EXPECT_EQ(writeToBytes(*opened.archive, entry).size(), GetParam().size);
}

// In TwoMembers the short file comes last, so the final trailer records only 13. A reader that
// trusted that trailer alone would declare 13 instead of 307200 + 13 = 307213.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GZipSizeTest,
    ::testing::Values(SizeRow{"OneMember", "gzip -c b.txt > x.gz", 300 * 1024},
                      SizeRow{"TwoMembers", "gzip -c b.txt > x.gz && gzip -c a.txt >> x.gz", 300 * 1024 + 13},
                      SizeRow{"ZeroPadding", "gzip -c a.txt > x.gz && head -c 1000 /dev/zero >> x.gz", 13},
                      SizeRow{"Empty", "gzip -c empty > x.gz", 0},
                      SizeRow{"SeveralEmptyMembers", "for i in 1 2 3; do gzip -c empty >> x.gz; done", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// gzip writes an empty file for these; they are GZip files like any other.
TEST(GZipEmpty, AnEmptyMemberIsAGZipHoldingOneEmptyFile)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("nothing.txt"), QByteArray());
    // Keeps nothing.txt for the next command and stores its name, from which the first key comes.
    mustRun("gzip", {"-kN", "nothing.txt"}, temp.path());
    // Two empty members without names, so the key has to come from the archive's name: plain.gz
    // gives "plain".
    mustRun("sh", {"-c", "gzip -nc nothing.txt > plain.gz && gzip -nc nothing.txt >> plain.gz"}, temp.path());
    // Input from a pipe has no name to store, so the header is just its ten fixed bytes and the
    // cut falls exactly where the deflate data would begin.
    mustRun("sh", {"-c", "printf 'x' | gzip -c | head -c 10 > cut.gz"}, temp.path());
    const struct {
        const char* file;
        const char* key;
    } cases[] = {{"nothing.txt.gz", "nothing.txt"}, {"plain.gz", "plain"}};
    for (const auto& c : cases) {
        const QString path = temp.file(QString::fromLatin1(c.file));
        auto stream = storage::StorageFile::fromPath(path)->openRead();
        // Recognition is asked separately from reading, so an empty file must pass both. The
        // stream stays in scope while its view is in use.
        EXPECT_TRUE(formats::isFormat(Format::GZip, stream->readView())) << c.file;
        const QMap<QString, QByteArray> contents = readEverything(Format::GZip, path, {std::nullopt, c.file});
        // A failure here ends the whole test, so the remaining cases and the cut file are then not
        // tried.
        ASSERT_EQ(contents.keys(), QStringList{QString::fromLatin1(c.key)}) << c.file;
        EXPECT_TRUE(contents.first().isEmpty());
    }
    // A header without its deflate data and trailer is no intact member.
    EXPECT_THROW(readEverything(Format::GZip, temp.file(QStringLiteral("cut.gz"))), formats::Error);
}

} // namespace
