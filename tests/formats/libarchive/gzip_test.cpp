// GZip: one entry named from the header or from the archive's file name, its
// content exactly one gzip layer down, members and trailing bytes as gunzip
// takes them.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

// Shared by the naming and single-layer tests as the text that goes into the archive.
const QByteArray kContent = "gzip content\n";

struct NamingRow {
    const char* name;
    bool storeName; // gzip without -n
    // Handed to openFile as the archive's name, apart from the path. The file on disk is called
    // stored-name.txt.gz in all rows, so a key taken from the path by mistake would show up as
    // "stored-name.txt" in the -n rows.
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
    // gzip replaces the source file with stored-name.txt.gz. -N puts the original name into the
    // header, and -n leaves it out, so the key has to come from the archive's name.
    mustRun("gzip", {GetParam().storeName ? "-N" : "-n", "stored-name.txt"}, temp.path());
    const QString path = temp.file(QStringLiteral("stored-name.txt.gz"));

    OpenedArchive opened =
        openFile(Format::GZip, path, {std::nullopt, QString::fromUtf8(GetParam().archiveName)});
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    const formats::Entry& entry = opened.archive->entries().front();
    EXPECT_EQ(entry.key, QString::fromUtf8(GetParam().expectedKey));
    EXPECT_FALSE(entry.isDirectory);
    EXPECT_FALSE(entry.isEncrypted);
    EXPECT_TRUE(writeToBytes(*opened.archive, entry) == kContent);
}

// The first row gives "stored-name.txt" where the archive's name would have given "other", so the
// header comes first. Without a header name the last extension is dropped, whatever it is:
// "notes.z" gives "notes". "backup.tgz" turns into "backup.tar" instead, a name without extension
// stays as it is, and an empty one falls back to "data".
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
    // -k keeps x.tar on disk for the comparison at the end.
    mustRun("gzip", {"-k", "x.tar"}, temp.path());
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("x.tar.gz")), {std::nullopt, "x.tar.gz"});
    // Must stop the test on a mismatch, since first() below may not be called on an empty map.
    ASSERT_EQ(contents.keys(), QStringList{QStringLiteral("x.tar")});
    EXPECT_TRUE(contents.first() == fileBytes(temp.file(QStringLiteral("x.tar"))));
}

TEST(GZipContent, OneLayerOfAGzippedGzip)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), kContent);
    mustRun("gzip", {"-k", "a.txt"}, temp.path());
    // Writing to standard output makes gzip compress a file that already ends in .gz, which it
    // would otherwise leave unchanged.
    mustRun("sh", {"-c", "gzip -c a.txt.gz > twice.gz"}, temp.path());
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("twice.gz")), {std::nullopt, "twice.gz"});
    // The key is the inner file's name from the outer header, kept with its .gz. The archive's
    // name alone would have given "twice".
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

// Checks the fixture against the real gzip first and then the reader against the same bytes, so a
// failure tells which of the two is off.
TEST_P(GZipLayoutTest, ReadsAsGunzipDoes)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "first member\n");
    temp.write(QStringLiteral("b.txt"), patternData(300 * 1024, 4));
    mustRun("sh", {"-c", QString::fromLatin1(GetParam().script)}, temp.path());
    // The "; true" gives the shell an exit status of 0 even if gzip warns about the bytes after
    // the member. The output is what gets judged.
    const QByteArray gunzipped = mustRun("sh", {"-c", "gzip -dc x.gz; true"}, temp.path());
    ASSERT_TRUE(gunzipped == GetParam().expected) << "the fixture is not what gunzip reads";
    const QMap<QString, QByteArray> contents =
        readEverything(Format::GZip, temp.file(QStringLiteral("x.gz")), {std::nullopt, "x.gz"});
    // Two members still make one entry, with their contents joined.
    ASSERT_EQ(contents.size(), 1);
    EXPECT_TRUE(contents.first() == GetParam().expected);
}

// The first row expects 13 + 307200 = 307213 bytes, the second just the 13 of "first member\n"
// with the 1000 zeros left out. The arguments to patternData must match those in the test body, or
// the fixture check fails.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GZipLayoutTest,
    ::testing::Values(LayoutRow{"TwoMembers", "gzip -c a.txt > x.gz && gzip -c b.txt >> x.gz",
                                QByteArray("first member\n") + patternData(300 * 1024, 4)},
                      LayoutRow{"ZeroPaddingAfterTheMember", "gzip -c a.txt > x.gz && head -c 1000 /dev/zero >> x.gz",
                                QByteArray("first member\n")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
