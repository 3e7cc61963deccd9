// A ZIP entry and a GZip member large enough to be decoded on a thread of
// their own: their bytes, counts and failures are those of decoding in turn
// with the writes, and a file reserved for the whole entry and cut short
// keeps only what was written.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "formats/libarchive/gzip_inflater.h"
#include "formats/memory_stream.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

constexpr std::int64_t kBlock = 64 * 1024;

// 9 MiB of lines, a little over 2 MiB as Deflate: past the size from which decoding runs ahead.
QByteArray largeText()
{
    QByteArray text;
    for (int i = 0; text.size() < 9 * 1024 * 1024; ++i) {
        text += "line " + QByteArray::number(i) + " of " + QByteArray::number(qint64(i) * 7919 % 100003) + "\n";
    }
    return text;
}

struct Written {
    QByteArray bytes;
    std::vector<std::int64_t> counts;
    std::string failure;
};

Written writeEntry(formats::Archive& archive, storage::OutputStream& out,
                   const std::function<QByteArray()>& bytes)
{
    Written written;
    int begins = 0;
    archive.onEntryBegins = [&](const formats::Entry&) { ++begins; };
    archive.onBytesRead = [&](std::int64_t n) {
        EXPECT_EQ(begins, 1) << "a count before the entry began";
        written.counts.push_back(n);
    };
    try {
        archive.writeEntry(archive.entries().front(), out);
    } catch (const formats::Error& error) {
        written.failure = error.what();
    }
    written.bytes = bytes();
    return written;
}

Written writeToMemory(formats::Archive& archive)
{
    formats::MemoryOutputStream out;
    return writeEntry(archive, out, [&] { return out.data(); });
}

// What the inflater gives read in blocks, one after the other: the bytes
// before its failure and the failure.
Written inflateInTurn(const QString& path)
{
    Written expected;
    const auto stream = storage::StorageFile::fromPath(path)->openRead();
    try {
        formats::libarchive::GzipInflater inflater(stream->readView(), 0);
        std::vector<unsigned char> block(kBlock);
        while (const std::size_t n = inflater.read(block.data(), block.size())) {
            expected.bytes.append(reinterpret_cast<const char*>(block.data()), qsizetype(n));
            expected.counts.push_back(expected.bytes.size());
        }
    } catch (const formats::Error& error) {
        expected.failure = error.what();
    }
    return expected;
}

// Every 64 KiB, then the rest.
std::vector<std::int64_t> blockCounts(std::int64_t size)
{
    std::vector<std::int64_t> counts;
    for (std::int64_t n = kBlock; n < size; n += kBlock) {
        counts.push_back(n);
    }
    counts.push_back(size);
    return counts;
}

// A 32-bit field of the only local header and of the only central header.
void patchField(QByteArray& zip, qsizetype local, qsizetype central, quint32 value)
{
    const qsizetype directory = zip.lastIndexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_GT(directory, 0);
    for (const qsizetype at : {local, directory + central}) {
        for (int i = 0; i < 4; ++i) {
            zip[at + i] = char(value >> (8 * i));
        }
    }
}

} // namespace

TEST(LargeEntries, ZipAndGzipGiveTheirBytesInBlocks)
{
    const testsupport::TempDir temp;
    const QByteArray text = largeText();
    temp.write(QStringLiteral("big.txt"), text);
    mustRun("zip", {"-q", "-6", "big.zip", "big.txt"}, temp.path());
    mustRun("gzip", {"-k", "-6", "big.txt"}, temp.path());
    for (const auto& [format, name] : {std::pair{Format::Zip, "big.zip"}, std::pair{Format::GZip, "big.txt.gz"}}) {
        SCOPED_TRACE(name);
        OpenedArchive opened = openFile(format, temp.file(QString::fromLatin1(name)), {std::nullopt, name});
        const Written written = writeToMemory(*opened.archive);
        EXPECT_EQ(written.failure, "");
        EXPECT_TRUE(written.bytes == text);
        EXPECT_EQ(written.counts, blockCounts(text.size()));
    }
}

TEST(LargeEntries, AZipCrcMismatchFailsAfterEveryByte)
{
    const testsupport::TempDir temp;
    const QByteArray text = largeText();
    temp.write(QStringLiteral("big.txt"), text);
    mustRun("zip", {"-q", "-6", "big.zip", "big.txt"}, temp.path());
    QByteArray zip = testsupport::readAll(temp.file(QStringLiteral("big.zip")));
    patchField(zip, 14, 16, 0x12345678);
    writeBytes(temp.file(QStringLiteral("bad.zip")), zip);
    OpenedArchive opened = openFile(Format::Zip, temp.file(QStringLiteral("bad.zip")));
    const Written written = writeToMemory(*opened.archive);
    EXPECT_EQ(written.failure, "cannot write \"big.txt\": the data is damaged: its CRC does not match");
    EXPECT_TRUE(written.bytes == text);
    EXPECT_EQ(written.counts, blockCounts(text.size()));
}

// A stream cut mid-way (the recorded compressed size halved): the bytes
// before the cut are written, then the failure; a file reserved for the whole
// entry ends where the writing stopped and holds no more blocks than that.
TEST(LargeEntries, AZipStreamCutMidWayLeavesWhatWasWritten)
{
    const testsupport::TempDir temp;
    const QByteArray text = largeText();
    temp.write(QStringLiteral("big.txt"), text);
    mustRun("zip", {"-q", "-6", "big.zip", "big.txt"}, temp.path());
    QByteArray zip = testsupport::readAll(temp.file(QStringLiteral("big.zip")));
    patchField(zip, 18, 20, quint32(zip.size() / 2 - 40));
    const QString path = temp.file(QStringLiteral("cut.zip"));
    writeBytes(path, zip);
    OpenedArchive opened = openFile(Format::Zip, path);

    const Written inMemory = writeToMemory(*opened.archive);
    EXPECT_EQ(inMemory.failure, "cannot write \"big.txt\": the data is damaged: its Deflate stream ends early");
    EXPECT_TRUE(inMemory.bytes == text.left(inMemory.bytes.size()));
    EXPECT_GT(inMemory.bytes.size(), text.size() / 4);
    EXPECT_LT(inMemory.bytes.size(), text.size() * 3 / 4);
    EXPECT_EQ(inMemory.counts, blockCounts(inMemory.bytes.size()));

    const QString target = temp.file(QStringLiteral("out.txt"));
    Written inFile;
    {
        auto out = storage::StorageFolder::fromPath(temp.path())
                       ->createFile(QStringLiteral("out.txt"), storage::CreationCollisionOption::ReplaceExisting)
                       ->openWrite();
        inFile = writeEntry(*opened.archive, *out, [] { return QByteArray(); });
        out->close();
    }
    EXPECT_EQ(inFile.failure, inMemory.failure);
    EXPECT_EQ(inFile.counts, inMemory.counts);
    EXPECT_TRUE(testsupport::readAll(target) == inMemory.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_LT(std::int64_t(st.st_blocks) * 512, inMemory.bytes.size() + kBlock);
}

// A member whose trailer's CRC is wrong, large enough for its declared size
// to be read from that trailer: what is written and the failure are what
// inflating in turn gives.
TEST(LargeEntries, AGzipCrcMismatchFailsAsInflatingInTurnDoes)
{
    const testsupport::TempDir temp;
    QByteArray data(17 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 7;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    temp.write(QStringLiteral("big.bin"), data);
    mustRun("gzip", {"-k", "-1", "big.bin"}, temp.path());
    QByteArray gz = testsupport::readAll(temp.file(QStringLiteral("big.bin.gz")));
    gz[gz.size() - 8] = char(gz[gz.size() - 8] ^ 1);
    const QString path = temp.file(QStringLiteral("bad.gz"));
    writeBytes(path, gz);

    const Written expected = inflateInTurn(path);
    EXPECT_EQ(expected.failure, "the GZip data is damaged: its CRC or length check failed");
    EXPECT_TRUE(expected.bytes == data.left(expected.bytes.size()));
    // The check is made in the read that reaches the end, which gives none of its bytes.
    EXPECT_GT(expected.bytes.size(), data.size() - 2 * kBlock);

    OpenedArchive opened = openFile(Format::GZip, path, {std::nullopt, "big.bin.gz"});
    ASSERT_EQ(opened.archive->entries().front().size, data.size());
    const Written written = writeToMemory(*opened.archive);
    EXPECT_EQ(written.failure, "cannot write \"big.bin\": " + expected.failure);
    EXPECT_TRUE(written.bytes == expected.bytes);
    EXPECT_EQ(written.counts, expected.counts);
}
