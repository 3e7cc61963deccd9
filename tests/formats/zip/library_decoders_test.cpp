// The BZip2, LZMA, XZ and Zstandard decoders over streams the libraries' own
// encoders make: whole bytes back however they are read, the end of the
// stream found in longer input, damage refused with an error.

#include "formats/error.h"
#include "formats/zip/decompressors.h"
#include "library_streams.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace formats::zip;
using ziptest::decodeAll;
using ziptest::sameBytes;

// What decoding damaged data gives: the error's message, or no error and the bytes.
struct Outcome {
    std::optional<std::string> error;
    QByteArray bytes;
};
Outcome decodeDamaged(std::uint16_t method, std::uint16_t flags, std::uint64_t size, const QByteArray& compressed)
{
    Outcome outcome;
    try {
        outcome.bytes = decodeAll(method, flags, size, compressed);
    } catch (const formats::Error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

struct Codec {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
    QByteArray (*compress)(const QByteArray&);
    // The name the decoder's messages use.
    const char* messageName;
    // False for raw LZMA: no check value, so a changed byte may decode to other bytes without an error.
    bool checksData;
    // False for LZMA: a second stream after the first is bytes after the entry's stream.
    bool decodesFollowingStreams;
};

QByteArray lzmaWithMarker(const QByteArray& data)
{
    return ziptest::lzmaEntryData(data, true);
}
QByteArray lzmaWithoutMarker(const QByteArray& data)
{
    return ziptest::lzmaEntryData(data, false);
}

const Codec kCodecs[] = {
    {"BZip2", kMethodBzip2, 0, ziptest::bzip2Compress, "BZip2", true, true},
    {"LzmaWithMarker", kMethodLzma, 0x2, lzmaWithMarker, "LZMA", false, false},
    {"LzmaWithoutMarker", kMethodLzma, 0, lzmaWithoutMarker, "LZMA", false, false},
    // Writers that end with the marker but leave the flag clear.
    {"LzmaMarkerNotFlagged", kMethodLzma, 0, lzmaWithMarker, "LZMA", false, false},
    {"Xz", kMethodXz, 0, ziptest::xzCompress, "XZ", true, true},
    {"Zstd", kMethodZstd, 0, ziptest::zstdCompress, "Zstandard", true, true},
};

struct Content {
    const char* name;
    QByteArray data;
};
std::vector<Content> contents()
{
    return {{"text", ziptest::proseText(300 * 1024, 1)},
            {"random", ziptest::randomBytes(200 * 1024, 2)},
            {"empty", QByteArray()},
            {"one byte", QByteArray("x")}};
}

void PrintTo(const Codec& codec, std::ostream* os)
{
    *os << codec.name;
}

class LibraryDecoder : public testing::TestWithParam<Codec> {};

TEST_P(LibraryDecoder, GivesTheOriginalBytesHoweverItIsRead)
{
    const Codec& codec = GetParam();
    for (const Content& content : contents()) {
        SCOPED_TRACE(content.name);
        const QByteArray compressed = codec.compress(content.data);
        const auto size = std::uint64_t(content.data.size());
        EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, compressed), content.data));
        EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, compressed, 1), content.data));
        EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, compressed, 7, 1), content.data));
        EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, compressed, 100000, 3), content.data));
    }
}

TEST_P(LibraryDecoder, StopsAtTheEndOfItsStream)
{
    const Codec& codec = GetParam();
    const QByteArray first = ziptest::proseText(100 * 1024, 3);
    const QByteArray second = ziptest::proseText(50 * 1024, 4);
    const QByteArray stream = codec.compress(first);
    const auto size = std::uint64_t(first.size());

    // A recorded compressed size past the stream's end.
    for (const QByteArray& after : {QByteArray("PK\x07\x08trailing"), ziptest::randomBytes(70 * 1024, 5),
                                    QByteArray(3, '\0'), QByteArray(8, '\0') + "garbage"}) {
        SCOPED_TRACE(after.size());
        EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, stream + after), first));
    }

    // Streams written one after the other, as parallel compressors do.
    const QByteArray both = stream + codec.compress(second);
    const QByteArray want = codec.decodesFollowingStreams ? first + second : first;
    EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, both), want));
    EXPECT_TRUE(sameBytes(decodeAll(codec.method, codec.flags, size, both, 5, 2), want));
}

TEST_P(LibraryDecoder, RefusesDamagedData)
{
    const Codec& codec = GetParam();
    const QByteArray original = ziptest::proseText(200 * 1024, 6);
    const QByteArray stream = codec.compress(original);
    const auto size = std::uint64_t(original.size());
    QByteArray flipped = stream;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x10);
    QByteArray garbageAfterHeader = stream.left(16) + ziptest::randomBytes(50 * 1024, 7);

    // Raw LZMA has no check value of its own: a change may decode to other
    // bytes, which the reader's CRC catches. Without an announced end marker
    // the last bytes may lie past the data, and cutting them harms nothing.
    enum class Expect { Error, ErrorOrOtherBytes, ErrorOrTheOriginal };
    const Expect unchecked = codec.checksData ? Expect::Error : Expect::ErrorOrOtherBytes;
    const struct {
        const char* name;
        QByteArray data;
        Expect expect;
    } cases[] = {
        {"empty", QByteArray(), Expect::Error},
        {"cut in half", stream.left(stream.size() / 2), Expect::Error},
        {"last byte missing", stream.chopped(1),
         codec.checksData || codec.flags != 0 ? Expect::Error : Expect::ErrorOrTheOriginal},
        {"a byte changed", flipped, unchecked},
        {"garbage", ziptest::randomBytes(50 * 1024, 8), Expect::Error},
        {"garbage after the header", garbageAfterHeader, unchecked},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        const Outcome outcome = decodeDamaged(codec.method, codec.flags, size, damage.data);
        if (outcome.error) {
            EXPECT_NE(outcome.error->find(codec.messageName), std::string::npos) << *outcome.error;
        } else if (damage.expect == Expect::Error) {
            ADD_FAILURE() << "decoded " << outcome.bytes.size() << " bytes without an error";
        } else if (damage.expect == Expect::ErrorOrOtherBytes) {
            EXPECT_NE(outcome.bytes, original);
        } else {
            EXPECT_TRUE(sameBytes(outcome.bytes, original));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, LibraryDecoder, testing::ValuesIn(kCodecs),
                         [](const testing::TestParamInfo<Codec>& info) { return std::string(info.param.name); });

// An empty LZMA entry in each shape writers leave it.
TEST(LzmaDecoder, GivesNothingForAnEmptyEntry)
{
    const QByteArray header = lzmaWithMarker({}).left(9);
    const struct {
        const char* name;
        QByteArray data;
        std::uint16_t flags;
    } cases[] = {
        {"no data at all", QByteArray(), 0},
        {"header and end marker", lzmaWithMarker({}), 0x2},
        {"header and end marker, flag not set", lzmaWithMarker({}), 0},
        {"header and stream without marker", lzmaWithoutMarker({}), 0},
        {"header only", header, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        try {
            EXPECT_EQ(decodeAll(kMethodLzma, entry.flags, 0, entry.data), QByteArray());
            EXPECT_EQ(decodeAll(kMethodLzma, entry.flags, 0, entry.data, 1, 1), QByteArray());
        } catch (const formats::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// A skippable frame between two frames holds no data; a frame whose header
// declares another size than its blocks give is damaged, however it is read.
TEST(ZstdDecoder, SkipsSkippableFramesAndChecksDeclaredSizes)
{
    const QByteArray first = ziptest::proseText(40 * 1024, 14);
    const QByteArray second = ziptest::proseText(30 * 1024, 15);
    const QByteArray skippable = QByteArray::fromHex("532a4d18" "08000000") + QByteArray(8, 'S');
    const QByteArray joined = ziptest::zstdCompress(first) + skippable + ziptest::zstdCompress(second);
    EXPECT_TRUE(sameBytes(decodeAll(kMethodZstd, 0, 0, joined), first + second));
    EXPECT_TRUE(sameBytes(decodeAll(kMethodZstd, 0, 0, joined, 3, 2), first + second));

    // Declares 41 bytes (40 is right), holds a raw block of 40 and an empty last one, no checksum.
    // libzstd's streaming path misses the difference when the last block is empty.
    const auto frame = [](const char* declared) {
        return QByteArray::fromHex(QByteArray("28b52ffd20") + declared + "400100") + QByteArray(40, 'r') +
               QByteArray::fromHex("010000");
    };
    EXPECT_TRUE(sameBytes(decodeAll(kMethodZstd, 0, 40, frame("28"), 64, 1), QByteArray(40, 'r')));
    const QByteArray wrongSize = frame("29");
    for (const std::size_t inputChunk : {std::size_t(0), std::size_t(1)}) {
        SCOPED_TRACE(inputChunk);
        EXPECT_THROW(decodeAll(kMethodZstd, 0, 41, wrongSize, 64, inputChunk), formats::Error);
    }
}

} // namespace
