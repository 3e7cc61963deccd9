/*
 * Tests the Deflate64 decoder against streams whose output is known. Generated contents go through
 * 7zz at several levels and must come back whole, and one such stream is decoded again with other
 * read and input sizes. Streams written bit by bit cover lengths, distances and block forms at
 * their limits, compared with the bytes their writer kept. The last test puts extra bytes behind a
 * finished stream.
 */
#include "deflate64_stream_writer.h"
#include "deflate64_streams.h"
#include "formats/error.h"
#include "formats/zip/decompressors.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>

using namespace ziptest;

namespace {

std::uint32_t crcOf(const QByteArray& bytes)
{
    return std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.constData()), std::size_t(bytes.size())));
}

// Random stretches that come back 33 to 64 KiB later, out of reach of plain Deflate.
QByteArray farRepeats()
{
    QByteArray data;
    std::uint32_t seed = 10;
    // The gaps lie between Deflate's limit of 32768 and Deflate64's of 65536, on both sides of
    // 49152, where distance code 30 ends and 31 begins.
    for (qsizetype gap : {33'000, 40'000, 49'500, 60'000, 65'000}) {
        const QByteArray piece = randomBytes(600, seed++);
        // The filler makes up the rest of the gap, so the copy starts exactly `gap` bytes after
        // the piece: 600 + 32400 = 33000 for the first. New seeds each time keep the pieces and
        // fillers different.
        data += piece + randomBytes(gap - piece.size(), seed++) + piece;
    }
    return data;
}

// Stored, text and long runs in one stream.
QByteArray mixed()
{
    return randomBytes(150'000, 3) + proseText(200'000, 4) + QByteArray(100'000, '\0') + randomBytes(1000, 5) +
           QByteArray(70'000, 'q');
}

// `make` is called inside the test, so the large contents are not built when the table is.
struct Content {
    const char* name;
    std::function<QByteArray()> make;
};

const Content kContents[] = {
    {"prose", [] { return proseText(1'500'000, 1); }},
    // 7zz stores a wholly random file as method 0, so some text keeps it Deflate64.
    {"mostly random", [] { return randomBytes(300'000, 2) + proseText(30'000, 2); }},
    // 7zz's Deflate64 matches stop at 257 bytes: code 285 gets its cases written by hand below.
    {"one repeated byte", [] { return QByteArray(3'000'000, 'z'); }},
    {"short pattern repeated", [] { return QByteArray("abc123,").repeated(300'000); }},
    {"repeats far back", farRepeats},
    {"64 KiB and 1", [] { return proseText(65'537, 6); }},
    {"mixed", mixed},
};

// The parameters are an index into kContents and the 7zz level.
class SevenZipStreams : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SevenZipStreams, DecodeToTheOriginalBytes)
{
    const auto [contentIndex, level] = GetParam();
    const QByteArray content = kContents[contentIndex].make();
    const PackedEntry entry = packDeflate64(content, level);
    const QByteArray decoded = decodeDeflate64(entry.stream);
    EXPECT_EQ(decoded.size(), content.size());
    EXPECT_TRUE(decoded == content);
    EXPECT_EQ(crcOf(decoded), entry.crc);
}

// The range leaves out its end, so a row added to kContents is tested without a change here. Seven
// contents at three levels make 21 tests.
INSTANTIATE_TEST_SUITE_P(Deflate64, SevenZipStreams,
                         ::testing::Combine(::testing::Range(0, int(std::size(kContents))), ::testing::Values(1, 5, 9)),
                         [](const auto& info) {
                             // Test names take letters, digits and underscores. Only spaces are
                             // replaced here, so names in kContents must have no other
                             // punctuation.
                             std::string name = kContents[std::get<0>(info.param)].name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name + "_level" + std::to_string(std::get<1>(info.param));
                         });

class ReadSizes : public ::testing::TestWithParam<Piecing> {};

// However the output is asked for and the input arrives, the bytes are the same.
TEST_P(ReadSizes, GiveTheSameBytes)
{
    // Static, so the tests of this suite that run in one process share one content and one run of
    // 7zz.
    static const QByteArray content = mixed();
    static const PackedEntry entry = packDeflate64(content, 9);
    EXPECT_TRUE(decodeDeflate64(entry.stream, GetParam().readSize, GetParam().inputPiece) == content);
}

// Reads of 1 and 7 bytes make the decoder stop inside matches and go on in the next call. The last
// pair asks for more than the whole 521000 bytes while the input comes one byte at a time.
INSTANTIATE_TEST_SUITE_P(Deflate64, ReadSizes,
                         ::testing::Values(Piecing{1, 0}, Piecing{7, 0}, Piecing{7, 1}, Piecing{65'536, 3},
                                           Piecing{1 << 20, 1}),
                         [](const auto& info) {
                             return "read" + std::to_string(info.param.readSize) + "_input" +
                                    std::to_string(info.param.inputPiece);
                         });

// `write` fills a StreamWriter, which gathers the stream and its expected output side by side.
struct HandCase {
    const char* name;
    std::function<void(StreamWriter&)> write;
};

// Streams written by hand around what Deflate64 changes, and the edges of blocks.
const HandCase kHandCases[] = {
    {"code 285 with all 16 extra bits set gives 65538 bytes",
     [](StreamWriter& w) {
         w.beginFixed(true);
         w.literal('x');
         // Code 285 has base 3 here: 3 + 65535 = 65538. At distance 1 the match repeats the 'x'
         // past a full 64 KiB window.
         w.match(65'538, 1);
         w.endBlock();
     }},
    {"code 285 without extra bits gives 3 bytes, not 258",
     [](StreamWriter& w) {
         w.beginFixed(true);
         w.literal('a');
         w.literal('b');
         // Gives "ababa". The 16 extra bits are still in the stream, all zero, and the literal
         // after them shows whether they were consumed.
         w.match(3, 2, true);
         w.literal('c');
         w.endBlock();
     }},
    {"distance codes 30 and 31 reach 32769 to 65536 back",
     [](StreamWriter& w) {
         // A stored block holds at most 65535 bytes, so it takes two to have 65536 bytes to go
         // back over.
         w.stored(randomBytes(65'535, 7));
         w.stored(randomBytes(1000, 8));
         w.beginFixed(true);
         w.match(258, 65'536);
         // 49153 is the first distance of code 31 and 49152 the last of code 30; 32769 and 65536
         // below are the outer ends of the two.
         w.match(40, 49'153);
         w.match(3, 49'152);
         w.match(300, 32'769);
         w.match(1000, 65'536);
         w.endBlock();
     }},
    {"matches overlapping themselves at every short distance",
     [](StreamWriter& w) {
         w.beginFixed(true);
         for (unsigned distance = 1; distance <= 20; ++distance) {
             w.literal(static_cast<unsigned char>('A' + distance));
             // Longer than its distance, so it copies bytes it has just written: 10 bytes at
             // distance 1, 143 at distance 20.
             w.match(distance * 7 + 3, distance);
         }
         w.endBlock();
     }},
    {"a block with codes of its own using code 285 and distance codes 29 to 31",
     [](StreamWriter& w) {
         w.stored(randomBytes(65'535, 12));
         w.stored(randomBytes(1000, 13));
         // Symbols not listed have no code, so the matches below must keep to these. Length 258
         // takes code 284 with all five extra bits set, and distance 30000 takes code 29.
         w.beginDynamic(completeLengths(286, {'a', 'b', 256, 257, 284, 285}), completeLengths(32, {0, 29, 30, 31}),
                        true);
         w.literal('a');
         w.match(65'538, 65'536);
         w.match(3, 1, true);
         w.match(258, 49'153);
         w.literal('b');
         w.match(257, 30'000);
         w.match(4000, 32'769);
         w.endBlock();
     }},
    {"a distance code of one one-bit code",
     [](StreamWriter& w) {
         // A single one-bit code leaves the other bit value unused. Deflate allows such an
         // incomplete code for distances.
         w.beginDynamic(completeLengths(258, {'x', 256, 257}), completeLengths(1, {0}), true);
         w.literal('x');
         w.match(3, 1);
         w.endBlock();
     }},
    {"code lengths sent with all three repeat symbols",
     [](StreamWriter& w) {
         // Symbols 0 to 15 and 256 to 271 get 5 bits each: 32 codes of 5 bits make a complete
         // code, as the two one-bit distance codes do.
         std::vector<std::uint8_t> literals(272, 0);
         std::fill(literals.begin(), literals.begin() + 16, 5);
         std::fill(literals.begin() + 256, literals.end(), 5);
         std::vector<std::uint8_t> distances(32, 0);
         distances[0] = distances[1] = 1;
         // Symbol 16 repeats the length before it 3 + extra times: 1 + 6 + 6 + 3 = 16 fives.
         const std::vector<CodeLengthSymbol> sixteenFives = {{5}, {16, 3}, {16, 3}, {5}, {5}, {5}};
         std::vector<CodeLengthSymbol> sent = sixteenFives;
         sent.insert(sent.end(), {{18, 127}, {18, 91}});  // 138 + 102 zeros
         sent.insert(sent.end(), sixteenFives.begin(), sixteenFives.end());
         // The lengths sent must add up to 272 + 32: 16 + 240 + 16 for the literals and 2 + 30 for
         // the distances.
         sent.insert(sent.end(), {{1}, {1}, {17, 7}, {18, 9}});  // 10 + 20 zeros
         w.beginDynamic(literals, distances, true, sent);
         w.literal(1);
         w.literal(2);
         w.match(3, 1);
         w.match(4, 2);
         w.literal(15);
         w.endBlock();
     }},
    {"an empty final block in the fixed code",
     [](StreamWriter& w) {
         w.beginFixed(true);
         w.endBlock();
     }},
    {"an empty stored block before an empty final stored block",
     [](StreamWriter& w) {
         w.stored({});
         w.stored({}, true);
     }},
};

// Without this, GoogleTest would print the parameter as raw bytes.
void PrintTo(const HandCase& hand, std::ostream* os)
{
    *os << hand.name;
}

class HandWritten : public ::testing::TestWithParam<HandCase> {};

// Decodes each stream twice: in large reads with unlimited input, then 7 bytes per read from
// single input bytes, which splits codes and block headers between calls.
TEST_P(HandWritten, DecodeAsWritten)
{
    StreamWriter writer;
    GetParam().write(writer);
    EXPECT_TRUE(decodeDeflate64(writer.bytes()) == writer.expected());
    EXPECT_TRUE(decodeDeflate64(writer.bytes(), 7, 1) == writer.expected());
}

INSTANTIATE_TEST_SUITE_P(Deflate64, HandWritten, ::testing::ValuesIn(kHandCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The case names hold commas and other punctuation, which all become underscores; two
        // names must still differ afterwards.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// The final block ends the output, not the end of the source: 5000 more bytes must add nothing,
// also in the extra read decodeDeflate64 makes after the end.
TEST(Deflate64, IgnoresBytesAfterTheFinalBlock)
{
    const QByteArray content = proseText(100'000, 9);
    const PackedEntry entry = packDeflate64(content, 5);
    EXPECT_TRUE(decodeDeflate64(entry.stream + randomBytes(5000, 1)) == content);
}

} // namespace
