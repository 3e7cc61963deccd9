#include "platform/storage/budgeted_read_stream.h"
#include "platform/storage/copy_range.h"
#include "platform/storage/error.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

using namespace storage;
using testsupport::readAll;
using testsupport::TempDir;

namespace {

// Sizes below are written in terms of the piece, so they land just under, on and just over its
// boundary whatever its value is.
constexpr std::uint64_t kPiece = kKernelCopyPiece;

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Varied content
// also exposes a piece that was shifted or copied twice, which a uniform fill would hide.
QByteArray randomBytes(std::size_t size)
{
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    std::mt19937 random(11);
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// The kernel as the tests want it to behave; every mode but Kernel makes the
// copy fall back to reading and writing somewhere.
enum class Mode { Kernel, RefusedAtOnce, RefusedAfterOnePiece, ZeroAfterOnePiece, ShortCalls, SourceWithoutFile };

int kernelCalls = 0;

// Passes the call on unchanged; the count lets a test prove whether the kernel route was taken.
ssize_t counted(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size, unsigned int flags)
{
    ++kernelCalls;
    return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}

ssize_t refused(int, off64_t*, int, off64_t*, std::size_t, unsigned int)
{
    ++kernelCalls;
    // EXDEV is the error for two files on different file systems. Coming at the first call, it
    // leaves the whole range to reading and writing.
    errno = EXDEV;
    return -1;
}

ssize_t refusedAfterOne(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size, unsigned int flags)
{
    // Only the call that finds the counter at 0 reaches the kernel; later ones fail until the
    // counter is zeroed. In a copy of one piece and 3 bytes that starts at 0, the piece goes
    // through the kernel and the 3 bytes have to be read and written.
    if (kernelCalls++ == 0) {
        return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
    }
    errno = EOPNOTSUPP;
    return -1;
}

ssize_t zeroAfterOne(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size, unsigned int flags)
{
    if (kernelCalls++ == 0) {
        return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
    }
    // A result of 0 normally means the end of the source. Here data may still be left, so the
    // copier must go on by reading and must not take the range as done.
    return 0;
}

// Odd counts, so pieces and the read-back of their CRC never line up with pages.
ssize_t shortCalls(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size, unsigned int flags)
{
    ++kernelCalls;
    // Asking the real kernel for less keeps the result honest: the returned count, the offsets and
    // the bytes in the target agree, and the copier has to continue from there.
    return ::copy_file_range(in, inOffset, out, outOffset, std::min<std::size_t>(size, 1'000'003), flags);
}

KernelCopy kernelFor(Mode mode)
{
    switch (mode) {
    case Mode::RefusedAtOnce:
        return refused;
    case Mode::RefusedAfterOnePiece:
        return refusedAfterOne;
    case Mode::ZeroAfterOnePiece:
        return zeroAfterOne;
    case Mode::ShortCalls:
        return shortCalls;
    // SourceWithoutFile needs no special function, because its in-memory source already rules out
    // the kernel route.
    case Mode::Kernel:
    case Mode::SourceWithoutFile:
        break;
    }
    return counted;
}

// A source with no file behind it, so there is no descriptor to hand to the kernel.
class BytesStream final : public InputStream {
public:
    explicit BytesStream(QByteArray bytes) : bytes_(std::move(bytes)) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // The subtraction cannot wrap around, because read and seek both keep position_ at or
        // below the size. At the end n is 0, which reports the end of the data.
        const auto n = std::min<std::size_t>(size, static_cast<std::size_t>(bytes_.size()) - position_);
        std::memcpy(buffer, bytes_.constData() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = std::min<std::uint64_t>(position, bytes_.size()); }
    std::uint64_t size() const override { return static_cast<std::uint64_t>(bytes_.size()); }

private:
    QByteArray bytes_;
    std::size_t position_ = 0;
};

// Fails once `failAfter` bytes have gone through, as a disk error would.
class FailingInput final : public InputStream {
public:
    explicit FailingInput(std::uint64_t failAfter) : failAfter_(failAfter) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // Checked before reading, so bytes up to the limit are still delivered and the error comes
        // with the next call. With a limit of 1000, a read of 4096 returns 1000 and the one after
        // it throws; with a limit of 0 the first read throws.
        if (position_ >= failAfter_) {
            throw Error("cannot read the file: Input/output error");
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, failAfter_ - position_));
        std::memset(buffer, 'r', n);
        position_ += n;
        return n;
    }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    // Claims to be endless, so the size gives a copy no reason to stop before the read error does.
    std::uint64_t size() const override { return UINT64_MAX; }

private:
    std::uint64_t failAfter_;
    std::uint64_t position_ = 0;
};

class FailingOutput final : public OutputStream {
public:
    explicit FailingOutput(std::uint64_t failAfter) : failAfter_(failAfter) {}
    void write(const void*, std::size_t size) override
    {
        // A write that would cross the limit is refused as a whole and leaves length_ alone, so
        // length_ counts accepted bytes only. With UINT64_MAX as the limit the writes in these
        // tests all pass.
        if (length_ + size > failAfter_) {
            throw Error("cannot write the file: No space left on device");
        }
        length_ += size;
    }
    void flush() override {}
    std::uint64_t length() const override { return length_; }
    void close() override {}

private:
    std::uint64_t failAfter_;
    std::uint64_t length_ = 0;
};

class CopyRangeTest : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        kernelCalls = 0;
        setKernelCopyForTesting(kernelFor(GetParam()));
    }
    void TearDown() override { setKernelCopyForTesting(nullptr); }

    std::unique_ptr<InputStream> open(const QString& path, const QByteArray& bytes) const
    {
        // The bytes passed in must equal the file's content, so that the expectations hold for
        // both kinds of source.
        if (GetParam() == Mode::SourceWithoutFile) {
            return std::make_unique<BytesStream>(bytes);
        }
        return std::make_unique<RandomAccessStream>(UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY)));
    }

    std::shared_ptr<FileWriteStream> create(const QString& name) const
    {
        // ReplaceExisting lets loops use the same name again and start each round with a fresh
        // target.
        return StorageFolder::fromPath(dir_.path())->createFile(name, CreationCollisionOption::ReplaceExisting)->openWrite();
    }

    TempDir dir_;
};

std::uint32_t zlibCrc(const QByteArray& bytes)
{
    // crc32 with a null buffer returns zlib's starting value, so an empty range gives 0.
    return static_cast<std::uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

} // namespace

TEST_P(CopyRangeTest, CopiesExactlyTheRangeWithRisingProgressAndItsCrc)
{
    // Two pieces plus three pages and 5 bytes: the end lies off a page boundary, and the range of
    // two pieces from offset 5 still fits.
    const QByteArray source = randomBytes(2 * kPiece + 3 * 4096 + 5);
    const QString path = dir_.write("source.bin", source);
    struct Range {
        std::uint64_t offset;
        std::uint64_t size;
    };
    // The target holds 4 bytes before the copy: from offsets 4 and 4100 the
    // kernel copies, from the others (misplaced within a page) it does not.
    const Range ranges[] = {{4, 0},          {7, 0},          {4, 1},          {4, kPiece - 1},
                            {4100, kPiece},  {4, kPiece + 1}, {3, kPiece + 1}, {5, 2 * kPiece},
                            {0, static_cast<std::uint64_t>(source.size())}, {4, static_cast<std::uint64_t>(source.size()) - 4}};
    // The target position is 4, so a source offset lines up when it is also 4 bytes into its
    // 4096-byte page: 4 is, and so is 4100 = 4096 + 4, but 0, 3, 5 and 7 are not. The last two
    // ranges stop exactly at the end of the source.
    for (const Range& range : ranges) {
        for (const bool withCrc : {false, true}) {
            SCOPED_TRACE(testing::Message() << "offset " << range.offset << ", size " << range.size
                                            << (withCrc ? ", with its CRC" : ""));
            auto in = open(path, source);
            auto out = create("copy.bin");
            out->write("head", 4);
            std::vector<std::uint64_t> counts;
            // Starts at 1 because the CRC of nothing is 0: for an empty range the check below
            // passes only if copyRange really stores its result.
            std::uint32_t crc = 1;
            copyRange(*in, range.offset, range.size, *out, [&](std::uint64_t copied) { counts.push_back(copied); },
                      withCrc ? &crc : nullptr);
            EXPECT_EQ(out->length(), 4 + range.size);
            // Written straight after the copy to prove that the stream's own position moved along,
            // even where the kernel and not the stream did the writing.
            out->write("tail", 4);
            EXPECT_EQ(out->length(), 8 + range.size);
            out->close();

            const QByteArray expected =
                source.mid(static_cast<qsizetype>(range.offset), static_cast<qsizetype>(range.size));
            const QByteArray written = readAll(dir_.file("copy.bin"));
            EXPECT_TRUE(written == "head" + expected + "tail") << "wrote " << written.size() << " bytes";
            if (withCrc) {
                EXPECT_EQ(crc, zlibCrc(expected));
            }
            if (range.size == 0) {
                // An empty range reports no progress at all, not a single call with 0.
                EXPECT_TRUE(counts.empty());
            } else {
                ASSERT_FALSE(counts.empty());
                EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
                // Sorted and without equal neighbours means strictly rising, so no step reports
                // the same count twice.
                EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end());
                EXPECT_EQ(counts.back(), range.size);
            }
        }
    }
}

TEST_P(CopyRangeTest, ASourceThatEndsEarlyThrows)
{
    const QByteArray source = randomBytes(kPiece + 100);
    const QString path = dir_.write("source.bin", source);
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{kPiece + 100}, std::uint64_t{kPiece + 500}}) {
        SCOPED_TRACE(offset);
        auto in = open(path, source);
        auto out = create("copy.bin");
        // Each size reaches past the end. From offset 0 it is kPiece + 101, one byte more than the
        // source has; from the other two it is 101 bytes, starting at the end or 400 bytes beyond
        // it.
        EXPECT_THROW(copyRange(*in, offset, kPiece + 101 - std::min<std::uint64_t>(offset, kPiece), *out, nullptr),
                     Error);
    }
}

TEST_P(CopyRangeTest, HolesBeforeAndAfterTheCopyStayHoles)
{
    constexpr std::uint64_t kHole = 1 << 20;
    const QByteArray source = randomBytes(kPiece + 3);
    const QString path = dir_.write("source.bin", source);
    auto in = open(path, source);
    auto out = create("copy.bin");
    // Zeros on both sides of the data show whether the copy fills in space that was skipped before
    // it, or touches what comes after it.
    out->writeZeros(kHole);
    copyRange(*in, 0, static_cast<std::uint64_t>(source.size()), *out, nullptr);
    out->writeZeros(kHole);
    EXPECT_EQ(out->length(), 2 * kHole + source.size());
    out->close();

    const QByteArray written = readAll(dir_.file("copy.bin"));
    ASSERT_EQ(static_cast<std::uint64_t>(written.size()), 2 * kHole + source.size());
    EXPECT_EQ(written.left(kHole), QByteArray(kHole, '\0'));
    EXPECT_TRUE(written.mid(kHole, source.size()) == source);
    EXPECT_EQ(written.right(kHole), QByteArray(kHole, '\0'));

    const UniqueFd fd(::open(QFile::encodeName(dir_.file("copy.bin")).constData(), O_RDONLY));
    // SEEK_DATA finds the first stored bytes. They may start up to one page before the copy, so
    // the lowest accepted position is 1048576 - 4096 = 1044480.
    EXPECT_GE(::lseek(fd.get(), 0, SEEK_DATA), static_cast<off_t>(kHole) - 4096);
    // SEEK_HOLE from the start of the data must meet the trailing hole at most one page after the
    // last copied byte.
    EXPECT_LE(::lseek(fd.get(), static_cast<off_t>(kHole), SEEK_HOLE), static_cast<off_t>(kHole + source.size() + 4096));
}

TEST_P(CopyRangeTest, ACopyCutShortTakesNoDiskSpaceBeyondWhatItWrote)
{
    const QByteArray source = randomBytes(kPiece + 3);
    const QString path = dir_.write("source.bin", source);
    for (const bool holeAfter : {false, true}) {
        SCOPED_TRACE(holeAfter ? "a hole after it" : "closed after it");
        auto in = open(path, source);
        auto out = create("copy.bin");
        // Asks for four pieces of a source that holds one piece and 3 bytes. The copy throws, yet
        // what it had written by then stays and is counted in the length.
        EXPECT_THROW(copyRange(*in, 0, 4 * kPiece, *out, nullptr), Error);
        EXPECT_EQ(out->length(), static_cast<std::uint64_t>(source.size()));
        if (holeAfter) {
            // The stream must remain usable after the failure: the zeros and the end mark have to
            // follow the last real byte directly.
            out->writeZeros(2 * kPiece);
            out->write("end", 3);
        }
        out->close();
        const QByteArray written = readAll(dir_.file("copy.bin"));
        EXPECT_TRUE(written == (holeAfter ? source + QByteArray(2 * kPiece, '\0') + "end" : source));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir_.file("copy.bin")).constData(), &st), 0);
        // st_blocks counts units of 512 bytes whatever the file system's block size. The 64 KiB of
        // slack allows for rounding, while space still held for the part that never arrived would
        // go over it.
        EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, source.size() + 64 * 1024);
    }
}

namespace {

std::string modeName(const ::testing::TestParamInfo<Mode>& info)
{
    // Indexed by the enum's value, so the order has to follow Mode, and a new mode needs its name
    // at the same place. GoogleTest accepts only letters, digits and underscores in these names.
    const char* names[] = {"Kernel",           "RefusedAtOnce", "RefusedAfterOnePiece",
                           "ZeroAfterOnePiece", "ShortCalls",    "SourceWithoutFile"};
    return names[static_cast<int>(info.param)];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Kernels, CopyRangeTest,
                         ::testing::Values(Mode::Kernel, Mode::RefusedAtOnce, Mode::RefusedAfterOnePiece,
                                           Mode::ZeroAfterOnePiece, Mode::ShortCalls, Mode::SourceWithoutFile),
                         modeName);

TEST(CopyRange, AFailedReadOrWriteStopsTheCopyWithItsError)
{
    // Failures at the very start, early on, halfway and one byte before the end of the piece; in
    // each case the stream's own message must reach the caller.
    for (const std::uint64_t at : {std::uint64_t{0}, std::uint64_t{1000}, kPiece / 2, kPiece - 1}) {
        SCOPED_TRACE(at);
        FailingInput failingIn(at);
        FailingOutput out(UINT64_MAX);
        try {
            copyRange(failingIn, 0, kPiece, out, nullptr);
            ADD_FAILURE() << "the copy went on past a failed read";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "cannot read the file: Input/output error");
        }
        // The input delivers at most `at` bytes, so a longer output would contain buffer content
        // that never came from the source.
        EXPECT_LE(out.length(), at) << "wrote what was not read";

        FailingInput in(UINT64_MAX);
        FailingOutput failingOut(at);
        std::uint32_t crc = 0;
        try {
            // Passes a CRC this time, so the error also has to get through when the checksum is
            // being computed.
            copyRange(in, 0, kPiece, failingOut, nullptr, &crc);
            ADD_FAILURE() << "the copy went on past a failed write";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "cannot write the file: No space left on device");
        }
    }
}

TEST(CopyRange, FileToFileGoesThroughTheKernelOnePieceACallWherePagesLineUp)
{
    TempDir dir;
    const QByteArray source = randomBytes(2 * kPiece + 1);
    dir.write("source.bin", source);
    kernelCalls = 0;
    setKernelCopyForTesting(counted);
    RandomAccessStream in(UniqueFd(::open(QFile::encodeName(dir.file("source.bin")).constData(), O_RDONLY)));
    auto out = StorageFolder::fromPath(dir.path())->createFile("copy.bin", CreationCollisionOption::ReplaceExisting)->openWrite();
    std::vector<std::uint64_t> counts;
    copyRange(in, 0, static_cast<std::uint64_t>(source.size()), *out, [&](std::uint64_t n) { counts.push_back(n); });
    // Two full pieces and one byte make 3 calls, and progress is reported after each of them.
    EXPECT_EQ(kernelCalls, 3);
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{kPiece, 2 * kPiece, 2 * kPiece + 1}));

    // Misplaced within a page, the copy is read and written.
    kernelCalls = 0;
    auto misplaced =
        StorageFolder::fromPath(dir.path())->createFile("other.bin", CreationCollisionOption::ReplaceExisting)->openWrite();
    // Source offset 1 against target position 0 does not line up, so the counter must stay at 0.
    // The input can be used again because copyRange is told its offset and does not rely on where
    // the last copy ended.
    copyRange(in, 1, kPiece, *misplaced, nullptr);
    setKernelCopyForTesting(nullptr);
    EXPECT_EQ(kernelCalls, 0);
}

TEST(CopyRange, AParkedSourceReopensWithinItsBudget)
{
    TempDir dir;
    const QByteArray source = randomBytes(kPiece + 4096 + 17);
    dir.write("a.bin", source);
    dir.write("b.bin", "b");
    auto folder = StorageFolder::fromPath(dir.path());
    // With room for one open file, opening the second stream parks the first, so the copy has to
    // start from a source whose descriptor is closed.
    DescriptorBudget budget(1);
    BudgetedReadStream a(folder->files().at(0), budget);
    BudgetedReadStream b(folder->files().at(1), budget);
    ASSERT_TRUE(a.parked());
    kernelCalls = 0;
    setKernelCopyForTesting(counted);
    auto out = folder->createFile("copy.bin", CreationCollisionOption::ReplaceExisting)->openWrite();
    // Offset 4096 lines up with the start of the new file, so the kernel route is open as soon as
    // the source has its descriptor back.
    copyRange(a, 4096, kPiece, *out, nullptr);
    setKernelCopyForTesting(nullptr);
    out->close();
    EXPECT_GT(kernelCalls, 0);
    // Reopening the source must have taken the only place from the other stream; otherwise two
    // files would be open on a budget of one.
    EXPECT_TRUE(b.parked());
    EXPECT_LE(budget.openCount(), 1u);
    EXPECT_TRUE(readAll(dir.file("copy.bin")) == source.mid(4096, kPiece));
}
