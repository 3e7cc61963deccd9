// Archives past the 32-bit limits: an entry over 4 GiB, and entries and a
// central directory at offsets over 4 GiB. Sparse files keep the disk use
// small; the time goes into deflating and checking gigabytes.

#include "formats/error.h"
#include "formats/zip/zip_writer.h"
#include "platform/storage/error.h"
#include "platform/storage/file_streams.h"
#include "platform/storage/unique_fd.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "zip_inspect.h"
#include "zip_test_data.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <zlib.h>
#include <unistd.h>

using formats::ZipWriterOptions;
using testsupport::sha256Hex;
using testsupport::TempDir;
using namespace ziptest;

namespace {

// 64 bits wide so that products such as 4 * kGiB, which is 4294967296 and one more than a 32-bit
// field can hold, do not overflow.
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
constexpr int kZip64ExtraId = 0x0001;

// O_CLOEXEC keeps the descriptor from being inherited by the external tools the tests start. The
// mode only matters when O_CREAT is among the flags.
storage::UniqueFd openFile(const QString& path, int flags)
{
    storage::UniqueFd fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    return fd;
}

// Makes a file of exactly the given size whose last bytes are the tail and whose rest is a hole
// that reads as zeros. The tail must not be longer than the size, because the hole's length is an
// unsigned difference.
QString sparseFile(const TempDir& dir, const QString& name, std::uint64_t size, const QByteArray& tail)
{
    const QString path = dir.file(name);
    storage::UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    // ftruncate sets the hole's length and pwrite then extends the file by the tail. For a size of
    // 4295090753 and a 24-byte tail, the hole is 4295090729 bytes. A short write counts as a
    // failure.
    if (::ftruncate(fd.get(), off_t(size - std::uint64_t(tail.size()))) != 0 ||
        ::pwrite(fd.get(), tail.constData(), std::size_t(tail.size()), off_t(size - std::uint64_t(tail.size()))) !=
            tail.size()) {
        throw std::runtime_error("cannot make " + path.toStdString());
    }
    return path;
}

// Writes after a hole of the given size, as if the archive came after that
// many bytes of other data; ZIP offsets count from the file's start.
class WriteAfterHole final : public storage::OutputStream {
public:
    // The length starts at the hole's size, so the first byte lands right after the hole and
    // length() reports positions from the file's start.
    WriteAfterHole(const QString& path, std::uint64_t hole)
        : fd_(openFile(path, O_WRONLY | O_CREAT | O_TRUNC)), length_(hole)
    {
        if (::ftruncate(fd_.get(), off_t(hole)) != 0) {
            throw std::runtime_error("cannot make " + path.toStdString());
        }
    }
    void write(const void* data, std::size_t size) override
    {
        // Writes at an explicit offset, since the descriptor's own position is still zero after
        // ftruncate. The length only advances once the whole piece is written.
        if (::pwrite(fd_.get(), data, size, off_t(length_)) != ssize_t(size)) {
            throw storage::Error("cannot write the file");
        }
        length_ += size;
    }
    void flush() override {}
    std::uint64_t length() const override { return length_; }
    void close() override { fd_.reset(); }

private:
    storage::UniqueFd fd_;
    std::uint64_t length_;
};

// Zeros without end of memory, claiming a size of its own.
class ZeroStream final : public storage::InputStream {
public:
    // The two sizes are independent: the first is how many zeros read() delivers, the second is
    // what size() answers.
    ZeroStream(std::uint64_t size, std::uint64_t stated) : size_(size), stated_(stated) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // The minimum is taken in 64 bits before narrowing, and becomes zero at the end of the
        // data.
        const auto count = std::size_t(std::min<std::uint64_t>(size, size_ - position_));
        std::memset(buffer, 0, count);
        position_ += count;
        return count;
    }
    std::uint64_t position() const override { return position_; }
    // Needs a position no larger than size_, because read() subtracts it from size_ without a
    // sign.
    void seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t size() const override { return stated_; }

private:
    std::uint64_t size_;
    std::uint64_t stated_;
    std::uint64_t position_ = 0;
};

// Counts bytes and drops them, so a save of gigabytes needs neither disk nor memory while length()
// still advances as for a real file.
class DiscardStream final : public storage::OutputStream {
public:
    void write(const void*, std::size_t size) override { length_ += size; }
    void flush() override {}
    std::uint64_t length() const override { return length_; }
    void close() override {}

private:
    std::uint64_t length_ = 0;
};

} // namespace

TEST(ZipWriterLarge, AFileThatGrowsPast4GiBAfterClaimingLessIsRefusedNotMisrecorded)
{
    // Claims 100 MiB but delivers 4294967306 bytes. Cut to 32 bits that size would be recorded as
    // 10, so the save has to fail instead.
    ZeroStream grown(4 * kGiB + 10, 100 * kMiB);
    formats::ZipWriter writer;
    writer.addEntry("grown.log", &grown);
    DiscardStream out;
    try {
        writer.save(out);
        ADD_FAILURE() << "save did not fail";
    } catch (const formats::Error& error) {
        // The message must name the entry, so a user can tell which file changed. An exception of
        // another type is not caught here and fails the test.
        EXPECT_NE(std::string(error.what()).find("grown.log"), std::string::npos) << error.what();
    }
}

TEST(ZipWriterLarge, AnEntryOver4GiBGetsZip64SizesAndReadsBackEverywhere)
{
    TempDir dir;
    const std::uint64_t size = 4 * kGiB + 123457;
    // The only nonzero bytes lie past the 4 GiB mark, so losing or misplacing the end of the input
    // changes the CRC.
    const QByteArray tail = "the end of a large file\n";
    const QString input = sparseFile(dir, "large.img", size, tail);
    storage::RandomAccessStream large(openFile(input, O_RDONLY));
    ziptest::MemoryInputStream after(proseText(5000, 81));

    formats::ZipWriter writer;
    writer.addEntry("disk/large.img", &large);
    writer.addEntry("after.txt", &after);
    const QString zipPath = dir.file("large.zip");
    {
        // The output is closed, and its block left, before any tool opens the archive.
        storage::FileWriteStream out(openFile(zipPath, O_WRONLY | O_CREAT | O_TRUNC));
        writer.save(out);
        out.close();
    }

    const Inspected zip = inspectWithPython(zipPath);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), 2u);
    EXPECT_EQ(zip.entries[0].size, size);
    // 45 stands for version 4.5 of the ZIP format, the first with Zip64.
    EXPECT_EQ(zip.entries[0].versionNeeded, 45);
    EXPECT_EQ(zip.entries[0].centralExtras.count(kZip64ExtraId), 1u);
    // Python checked the content against the stored CRC; the stored CRC must
    // be that of the input.
    const QByteArray zeros(qsizetype(kMiB), '\0');
    // Computes the expected CRC from the known input, not from the archive: 4096 full blocks of
    // zeros, a last one of 123433 bytes, then the tail. A null buffer gives zlib's starting value.
    uLong crc = crc32_z(0, nullptr, 0);
    for (std::uint64_t done = 0, holeEnd = size - std::uint64_t(tail.size()); done < holeEnd;) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(holeEnd - done, std::uint64_t(kMiB)));
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(zeros.constData()), chunk);
        done += chunk;
    }
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(tail.constData()), std::size_t(tail.size()));
    EXPECT_EQ(zip.entries[0].crc, std::uint32_t(crc));
    EXPECT_EQ(zip.entries[1].sha256, sha256Hex(proseText(5000, 81)));
    // The long run of zeros deflates to little, so this entry's offset stays below 4 GiB too, and
    // its small sizes need no Zip64 extra.
    EXPECT_EQ(zip.entries[1].centralExtras.count(kZip64ExtraId), 0u);
    expectToolsAccept(zipPath);
    const QByteArray listing = testsupport::mustRun("bsdtar", {"-tvf", zipPath});
    // The listing must show the full size, 4295090753, and not its low 32 bits, 123457.
    EXPECT_TRUE(listing.contains(QByteArray::number(qulonglong(size)))) << listing.toStdString();
    // Fed through a pipe, bsdtar reads local headers only: it must get past
    // the large entry by its data descriptor's 64-bit sizes.
    const auto piped = testsupport::runTool("bsdtar", {"-xOf", "-", "after.txt"}, {}, testsupport::readAll(zipPath));
    EXPECT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_EQ(sha256Hex(piped.out), sha256Hex(proseText(5000, 81)));
}

TEST(ZipWriterLarge, OffsetsOver4GiBGetZip64FieldsAndTheZip64EndRecords)
{
    TempDir dir;
    // Covers compressible text, random data that deflate cannot shrink, and an entry with no
    // content.
    const std::vector<Source> sources = {
        {"first.txt", proseText(3000, 91)},
        {"second.bin", randomBytes(2 * kMiB + 77, 92)},
        {"third.txt", {}},
    };
    const QString zipPath = dir.file("offset.zip");
    {
        Packing packing;
        for (const Source& source : sources) {
            packing.add(source.key, source.data);
        }
        // Saves through the writer directly because Packing::save only writes to memory. The 5 GiB
        // hole puts even the first local header beyond 32 bits, and leaving the block closes the
        // file before the tools read it.
        WriteAfterHole out(zipPath, 5 * kGiB);
        packing.writer.save(out);
    }

    const Inspected zip = inspectWithPython(zipPath);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(sources[i].key.toStdString());
        EXPECT_EQ(zip.entries[i].sha256, sha256Hex(sources[i].data));
        // The first header may sit at exactly 5 GiB, hence the comparison with one less.
        EXPECT_GT(zip.entries[i].headerOffset, 5 * kGiB - 1);
        // Only the offset is large: the Zip64 extra holds it alone.
        ASSERT_EQ(zip.entries[i].centralExtras.count(kZip64ExtraId), 1u);
        // Eight bytes are a single 64-bit offset; with both sizes included the extra would hold
        // 24.
        EXPECT_EQ(zip.entries[i].centralExtras.at(kZip64ExtraId).size(), 8);
        EXPECT_EQ(zip.entries[i].versionNeeded, 45);
    }
    // 7zz is left out here: it refuses, or warns about, any archive that
    // does not begin at the file's start, whatever its offsets say.
    const auto bsdtar = testsupport::runTool("bsdtar", {"-tf", zipPath});
    EXPECT_EQ(bsdtar.exitCode, 0) << bsdtar.err.toStdString();
    // Comparing whole lists checks the order of the entries as well as their names.
    EXPECT_EQ(QString::fromUtf8(bsdtar.out).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"first.txt", "second.bin", "third.txt"}));
    // Unlike the listing above, this unpacks each entry and checks its CRC, so the offsets must
    // lead to the right data.
    const auto unzip = testsupport::runTool("unzip", {"-t", "-qq", zipPath});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.out.toStdString() << unzip.err.toStdString();
}
