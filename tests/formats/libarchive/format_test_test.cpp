// Format tests across formats: each kind of file against each format test.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "formats/memory_stream.h"
#include "platform/storage/storage_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <memory>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

// A row pairs one file with the answer expected from each of the four format tests, so it also
// says which formats must reject the file. The file name has to match one written in
// SetUpTestSuite.
struct FormatTestRow {
    const char* kind;
    const char* file; // made by the suite's set-up
    bool zip;
    bool sevenZip;
    bool tar;
    bool gzip;
};

void PrintTo(const FormatTestRow& row, std::ostream* os)
{
    *os << row.kind;
}

// The rows share one folder of sample files, built once because it takes many external tools.
// Tests must only read from it, or one row could change the result of another.
class FormatTestTest : public ::testing::TestWithParam<FormatTestRow> {
public:
    // GoogleTest runs this once, before the suite's first test. The order matters: the plain files
    // must exist before the tools pack them, and x.zip before it is cut in half.
    static void SetUpTestSuite()
    {
        temp_ = std::make_unique<testsupport::TempDir>();
        const QString dir = temp_->path();
        temp_->write(QStringLiteral("a.txt"), "Some plain text, long enough to be no header of anything.\n");
        temp_->write(QStringLiteral("b.txt"), patternData(20000, 3));
        mustRun("zip", {"-q", "x.zip", "a.txt", "b.txt"}, dir);
        // Encrypts the entry's data but leaves the ZIP structure readable, so the format must be
        // recognised without a password.
        mustRun("7zz", {"a", "-bd", "-tzip", "-mem=AES256", "-ppw", "aes.zip", "a.txt"}, dir);
        mustRun("7zz", {"a", "-bd", "x.7z", "a.txt", "b.txt"}, dir);
        // With -mhe=on the file list is encrypted as well; the 7z signature at the start stays
        // plain.
        mustRun("7zz", {"a", "-bd", "-ppw", "-mhe=on", "mhe.7z", "a.txt"}, dir);
        mustRun("tar", {"cf", "gnu.tar", "a.txt", "b.txt"}, dir);
        mustRun("bsdtar", {"--format", "pax", "-cf", "pax.tar", "a.txt"}, dir);
        mustRun("bsdtar", {"-czf", "x.tar.gz", "a.txt"}, dir);
        mustRun("gzip", {"-k", "b.txt"}, dir);
        temp_->write(QStringLiteral("empty"), QByteArray());
        // An end record alone: the 4-byte signature and 18 zero bytes make the full 22, with zero
        // entries and no comment.
        temp_->write(QStringLiteral("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
        temp_->write(QStringLiteral("text"), QByteArray("hello world\n").repeated(300));
        QByteArray noise = patternData(4096, 9);
        // Alters every third byte using its position, which breaks up the regular pattern while
        // keeping the data the same on each run.
        for (qsizetype i = 0; i < noise.size(); i += 3) {
            noise[i] = static_cast<char>(noise[i] * 37 + i);
        }
        temp_->write(QStringLiteral("noise"), noise);
        // A ZIP cut before its central directory has no end record to find.
        const QByteArray zip = fileBytes(temp_->file(QStringLiteral("x.zip")));
        // The first half still begins with a local file header, so a test that looked only at the
        // leading signature would wrongly accept it.
        temp_->write(QStringLiteral("zip-cut"), zip.left(zip.size() / 2));
        // Disk images often start with zeros; only padding after them makes an empty TAR.
        temp_->write(QStringLiteral("zero-start"), QByteArray(4096, '\0') + noise + QByteArray(4096, '\0'));
        // 40 blocks of 512 zero bytes and nothing else, unlike zero-start, where data follows the
        // zeros.
        temp_->write(QStringLiteral("zero-tar"), QByteArray(20480, '\0'));
    }
    // Releases the folder when the suite ends instead of leaving it to static destruction at
    // program exit.
    static void TearDownTestSuite() { temp_.reset(); }

protected:
    static std::unique_ptr<testsupport::TempDir> temp_;
};

// Null until SetUpTestSuite fills it.
std::unique_ptr<testsupport::TempDir> FormatTestTest::temp_;

TEST_P(FormatTestTest, AnswersForEachFormat)
{
    const FormatTestRow& row = GetParam();
    const struct {
        Format format;
        bool expected;
        const char* name;
    } tests[] = {{Format::Zip, row.zip, "ZIP"},
                 {Format::SevenZip, row.sevenZip, "7z"},
                 {Format::Tar, row.tar, "TAR"},
                 {Format::GZip, row.gzip, "GZip"}};
    const QString path = temp_->file(QString::fromLatin1(row.file));
    for (const auto& test : tests) {
        // Opened anew for each format, because isFormat reads from the stream's current position
        // and an earlier test may have moved it.
        auto stream = storage::StorageFile::fromPath(path)->openRead();
        EXPECT_EQ(formats::isFormat(test.format, stream->readView()), test.expected) << test.name << " test";
        // The same answer from a stream in memory.
        formats::MemoryInputStream memory(fileBytes(path));
        EXPECT_EQ(formats::isFormat(test.format, memory), test.expected) << test.name << " test in memory";
    }
}

// No row expects more than one true, so the formats must exclude each other. A .tar.gz counts as
// its outer layer, GZip, and not as TAR.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormatTestTest,
    ::testing::Values(FormatTestRow{"ZipByInfoZip", "x.zip", true, false, false, false},
                      FormatTestRow{"ZipWithAes", "aes.zip", true, false, false, false},
                      FormatTestRow{"EmptyZip", "empty.zip", true, false, false, false},
                      FormatTestRow{"ZipCutInHalf", "zip-cut", false, false, false, false},
                      FormatTestRow{"SevenZip", "x.7z", false, true, false, false},
                      FormatTestRow{"SevenZipWithEncryptedHeaders", "mhe.7z", false, true, false, false},
                      FormatTestRow{"GnuTar", "gnu.tar", false, false, true, false},
                      FormatTestRow{"PaxTar", "pax.tar", false, false, true, false},
                      FormatTestRow{"TarGzIsGZipNotTar", "x.tar.gz", false, false, false, true},
                      FormatTestRow{"GZipOfText", "b.txt.gz", false, false, false, true},
                      FormatTestRow{"PlainText", "text", false, false, false, false},
                      FormatTestRow{"Noise", "noise", false, false, false, false},
                      FormatTestRow{"EmptyFile", "empty", false, false, false, false},
                      FormatTestRow{"ZerosThenData", "zero-start", false, false, false, false},
                      FormatTestRow{"ZerosOnlyIsAnEmptyTar", "zero-tar", false, false, true, false}),
    [](const auto& info) { return std::string(info.param.kind); });

TEST(FormatTest, OpenRefusesAnotherFormat)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "text\n");
    mustRun("zip", {"-q", "x.zip", "a.txt"}, temp.path());
    const QString zip = temp.file(QStringLiteral("x.zip"));
    for (const Format format : {Format::SevenZip, Format::Tar, Format::GZip}) {
        // Opening has to throw by itself here; no entry is listed or written.
        EXPECT_THROW(openFile(format, zip), formats::Error);
    }
    EXPECT_THROW(openFile(Format::Zip, temp.file(QStringLiteral("a.txt"))), formats::Error);
}

TEST(FormatTest, EmptyArchivesOpenWithNoEntries)
{
    const testsupport::TempDir temp;
    // write() returns the new file's path, which goes straight to openFile.
    const QString zip = temp.write(QStringLiteral("empty.zip"), QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    EXPECT_TRUE(openFile(Format::Zip, zip).archive->entries().empty());
    // 20 zero blocks of 512 bytes: a TAR with end-of-archive padding and no member before it.
    const QString tar = temp.write(QStringLiteral("empty.tar"), QByteArray(10240, '\0'));
    EXPECT_TRUE(openFile(Format::Tar, tar).archive->entries().empty());
}

} // namespace

namespace {

// The test starts where the stream stands, not at byte 0.
TEST(FormatTest, ReadsFromTheCurrentPosition)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "text\n");
    mustRun("tar", {"cf", "x.tar", "a.txt"}, temp.path());
    // 1000 is not a multiple of 512, so the TAR header is found only if blocks are counted from
    // the stream's position and not from byte 0.
    const QByteArray prefix(1000, 'j');
    formats::MemoryInputStream stream(prefix + fileBytes(temp.file(QStringLiteral("x.tar"))));
    EXPECT_FALSE(formats::isFormat(Format::Tar, stream));
    // An absolute seek, so it doesn't matter where the first isFormat call left the stream.
    stream.seek(static_cast<std::uint64_t>(prefix.size()));
    EXPECT_TRUE(formats::isFormat(Format::Tar, stream));
}

} // namespace
