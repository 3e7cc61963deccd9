// GZip members as the inflater meets them: every header field, empty members
// among others, content larger than one output block, and input handed over
// in pieces of every size, so that each header field, deflate block and
// trailer is split across reads somewhere.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "formats/memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <tuple>

using archivetest::patternData;
using formats::Format;

namespace {

// Switches for member(). The rows below fill it by position, so {true, true, true, true} means
// name, extra, comment and headerCrc in that order; moving a field would silently change what
// those rows build. With the defaults the header is the bare ten bytes.
struct Header {
    bool name = false;
    bool extra = false;
    bool comment = false;
    bool headerCrc = false;
    // Has an effect only together with headerCrc, because the flip in member() sits inside that
    // branch.
    bool wrongHeaderCrc = false;
    unsigned char reservedFlag = 0;
};

// Least significant byte first, as the gzip trailer wants it: 0x12345678 becomes 78 56 34 12.
void appendLittleEndian32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.append(static_cast<char>((value >> shift) & 0xff));
    }
}

QByteArray rawDeflate(const QByteArray& content, int level)
{
    z_stream z{};
    // Negative window bits make zlib write bare deflate data without a wrapper of its own, since
    // member() adds the gzip header and trailer itself.
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "deflateInit2";
        return {};
    }
    // deflateBound gives the worst case for this stream's settings, so it has to follow
    // deflateInit2. With that much room the single Z_FINISH call below can reach Z_STREAM_END.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(content.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; total_out is what was really written.
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    return out;
}

// One gzip member, written here so that every header field can be set.
QByteArray member(const QByteArray& content, Header header = {}, int level = 6)
{
    QByteArray out("\x1f\x8b\x08", 3);
    const auto flags = static_cast<char>((header.headerCrc ? 0x02 : 0) | (header.extra ? 0x04 : 0)
                                         | (header.name ? 0x08 : 0) | (header.comment ? 0x10 : 0)
                                         | header.reservedFlag);
    out.append(flags);
    // The explicit length matters: without it the array would end at the first NUL.
    out.append(QByteArray("\x00\x00\x00\x00\x00\x03", 6)); // time, extra flags, OS
    if (header.extra) {
        // A length of 6, low byte first, then one subfield: the id AB, its own length 2 and the
        // data xy, so 2 + 2 + 2 = 6. The literal is split before AB because A and B are hex digits
        // and would otherwise be taken into the \x00 escape.
        out.append(QByteArray("\x06\x00" "AB\x02\x00xy", 8));
    }
    if (header.name) {
        out.append("member.txt", 11); // with its NUL
    }
    if (header.comment) {
        out.append("a comment", 10);
    }
    if (header.headerCrc) {
        // Taken over every header byte so far, so the optional fields must all be appended before
        // this point. Only the low 16 bits are stored.
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(out.constData()), static_cast<uInt>(out.size())));
        if (header.wrongHeaderCrc) {
            // Bit 0 lies in the half that is stored, so the flip surely reaches the file.
            crc ^= 1;
        }
        out.append(static_cast<char>(crc & 0xff));
        out.append(static_cast<char>((crc >> 8) & 0xff));
    }
    out.append(rawDeflate(content, level));
    // The trailer describes the content before compression: its CRC-32, then its length modulo
    // 2^32. An empty member therefore ends in eight zero bytes.
    appendLittleEndian32(out, static_cast<std::uint32_t>(crc32(
                                  0, reinterpret_cast<const Bytef*>(content.constData()), static_cast<uInt>(content.size()))));
    appendLittleEndian32(out, static_cast<std::uint32_t>(content.size()));
    return out;
}

// Hands out at most `chunk` bytes per read.
class ChunkedStream final : public storage::InputStream {
public:
    ChunkedStream(const QByteArray& data, std::size_t chunk) : inner_(data), chunk_(chunk) {}
    // Only the amount per read is limited; seeking, position and size are those of the whole data.
    // A chunk of size_t(-1) leaves reads as they are.
    std::size_t read(void* buffer, std::size_t size) override { return inner_.read(buffer, std::min(size, chunk_)); }
    std::uint64_t position() const override { return inner_.position(); }
    void seek(std::uint64_t position) override { inner_.seek(position); }
    std::uint64_t size() const override { return inner_.size(); }

private:
    formats::MemoryInputStream inner_;
    std::size_t chunk_;
};

// The single entry's content; throws what the layer throws.
QByteArray gunzip(const QByteArray& file, std::size_t chunk = std::size_t(-1))
{
    ChunkedStream stream(file, chunk);
    const auto archive = formats::open(Format::GZip, stream, {std::nullopt, QStringLiteral("x.gz")});
    EXPECT_EQ(archive->entries().size(), 1u);
    formats::MemoryOutputStream out;
    std::int64_t last = 0;
    // Set before writeEntry so that no count is missed. Since last starts at 0, a count of zero or
    // a repeated one fails.
    archive->onBytesRead = [&last](std::int64_t bytes) {
        EXPECT_GT(bytes, last) << "the running count must grow";
        last = bytes;
    };
    archive->writeEntry(archive->entries().front(), out);
    EXPECT_EQ(last, out.data().size());
    EXPECT_EQ(archive->entries().front().size, out.data().size()) << "declared size";
    return out.data();
}

// These two must stay above kRows, which copies them into its expected values; objects in one
// source file are initialized from top to bottom.
const QByteArray kFirst = patternData(70 * 1000, 1);
const QByteArray kLarge = patternData(1300 * 1000, 2); // several output blocks

struct MembersRow {
    const char* name;
    std::function<QByteArray()> file;
    QByteArray expected; // ignored when `damaged`
    bool damaged = false;
};

// GoogleTest finds this by argument lookup and prints the row's name in failures instead of its
// raw bytes.
void PrintTo(const MembersRow& row, std::ostream* os)
{
    *os << row.name;
}

// Each file is built by a lambda when its test runs. In the row cut in its header, left(12) keeps
// the ten fixed bytes and two letters of the name, so the name never reaches its NUL.
const MembersRow kRows[] = {
    {"LargerThanTheOutputBlock", [] { return member(kLarge); }, kLarge},
    {"StoredBlocks", [] { return member(kLarge, {}, 0); }, kLarge},
    {"EveryHeaderField", [] { return member(kFirst, {true, true, true, true}); }, kFirst},
    {"EmptyMemberBetweenTwo", [] { return member(kFirst) + member({}) + member("tail\n"); }, kFirst + "tail\n"},
    {"EmptyMemberFirst", [] { return member({}) + member(kFirst); }, kFirst},
    {"EmptyMemberLast", [] { return member(kFirst) + member({}, {true, true, true, true}); }, kFirst},
    {"SecondMemberWithEveryHeaderField", [] { return member(kFirst) + member(kLarge, {true, true, true, true}); },
     kFirst + kLarge},
    {"TextAfterTheLastMember", [] { return member(kFirst) + "not a member"; }, kFirst},
    {"WrongHeaderCrc", [] { return member(kFirst, {false, false, false, true, true}); }, {}, true},
    {"SecondMemberWrongHeaderCrc", [] { return member(kFirst) + member("b", {true, false, false, true, true}); }, {},
     true},
    {"SecondMemberReservedFlag", [] { return member(kFirst) + member("b", {.reservedFlag = 0x20}); }, {}, true},
    {"SecondMemberCutInItsHeader", [] { return member(kFirst) + member("b", {true}).left(12); }, {}, true},
    {"SecondMemberTrailerLengthWrong",
     [] {
         QByteArray file = member(kFirst) + member(kLarge);
         // The last four bytes are the length, low byte first, so this flips bit 16 and leaves the
         // CRC right: 1300000 becomes 1234464.
         file[file.size() - 2] = static_cast<char>(file[file.size() - 2] ^ 1);
         return file;
     },
     {}, true},
};

class GZipMembersTest : public ::testing::TestWithParam<std::tuple<MembersRow, std::size_t>> {};

TEST_P(GZipMembersTest, ReadsOrRefusesInPiecesOfAnySize)
{
    const auto& [row, chunk] = GetParam();
    const QByteArray file = row.file();
    if (row.damaged) {
        // Either opening or writing may throw; the test does not tell them apart.
        EXPECT_THROW(gunzip(file, chunk), formats::Error);
    } else {
        EXPECT_TRUE(gunzip(file, chunk) == row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Members, GZipMembersTest,
                         ::testing::Combine(::testing::ValuesIn(kRows),
                                            ::testing::Values(std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                                              std::size_t(-1))),
                         [](const auto& info) {
                             // The largest size_t shows as "Whole", giving names such as
                             // StoredBlocks_4096 and StoredBlocks_Whole, unique for each pair of
                             // row and chunk.
                             const std::size_t chunk = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + (chunk == std::size_t(-1) ? std::string("Whole") : std::to_string(chunk));
                         });

// Two members cut after every byte: the file reads only where the first
// member is whole and no second header has begun, or where both are whole.
TEST(GZipMembersCut, EveryLengthReadsWholeMembersOrFails)
{
    const QByteArray first = member("first\n", {true});
    const QByteArray file = first + member("second\n", {true, true, true, true});
    // Runs from the empty file, which must fail, up to and including the whole one.
    for (qsizetype length = 0; length <= file.size(); ++length) {
        const QByteArray cut = file.left(length);
        if (length == file.size()) {
            // Up to two bytes after the first member still count as trailing bytes. The third
            // completes the 1f 8b 08 that opens a member, and from there the second one must be
            // whole.
            EXPECT_TRUE(gunzip(cut) == "first\nsecond\n");
        } else if (length >= first.size() && length < first.size() + 3) {
            EXPECT_TRUE(gunzip(cut) == "first\n") << length;
        } else {
            EXPECT_THROW(gunzip(cut), formats::Error) << length;
        }
    }
}

} // namespace
