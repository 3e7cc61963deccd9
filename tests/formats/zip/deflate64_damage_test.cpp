/*
 * Feeds broken Deflate64 streams to decodeDeflate64() and checks that it throws a formats::Error
 * whose text names the damage. The streams come either from one packed text, cut or with header
 * bits overwritten, or from a StreamWriter that puts blocks together by hand. The table kDamage
 * pairs a stream with a part of the expected message, and the Damage suite decodes it with two
 * piecings. The last test flips bits near the start one at a time and accepts either an error or
 * output that differs from the text.
 */
#include "deflate64_stream_writer.h"
#include "deflate64_streams.h"
#include "formats/error.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ziptest;

namespace {

// A stream of a few dynamic blocks, made once for all damage cases.
const QByteArray& dynamicStream()
{
    // Callers that damage the stream must work on a copy, since later cases share this one. The
    // proseText() arguments have to match those in FlippedHeaderBitsNeverPassUnnoticed, which
    // compares the decoded bytes with that text.
    static const QByteArray stream = packDeflate64(proseText(200'000, 11), 5).stream;
    return stream;
}

// Overwrites bits lowest first, both within value and within each byte, the order Deflate uses for
// header fields. With at = 13 and count = 4 it changes bits 5 to 7 of byte 1 and bit 0 of byte 2.
void setBits(QByteArray& bytes, unsigned at, std::uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i, ++at) {
        const char mask = char(1 << (at % 8));
        bytes[at / 8] = char((value >> i) & 1 ? bytes[at / 8] | mask : bytes[at / 8] & ~mask);
    }
}

// The first block's header: 3 bits, HLIT, HDIST, HCLEN, then 3 bits per code length code.
constexpr unsigned kCodeLengthLengthsAt = 17;

// Lengths are given in the order the header sends them, beginning with symbols 16, 17, 18; those
// left out become 0. A length L takes 1/2^L of the code space, so {1, 1, 1} needs 3/2 and is
// over-subscribed, while {2, 2, 2} fills 3/4 and is incomplete.
QByteArray withCodeLengthLengths(std::initializer_list<std::uint32_t> lengths)
{
    QByteArray stream = dynamicStream();
    unsigned at = kCodeLengthLengthsAt;
    // The field holds the count minus 4, so 15 stands for 19.
    setBits(stream, 13, 15, 4);  // all 19 lengths present
    for (unsigned i = 0; i < 19; ++i, at += 3) {
        setBits(stream, at, i < lengths.size() ? std::data(lengths)[i] : 0, 3);
    }
    return stream;
}

// Nothing is closed here: a callback that writes no final block, or no end code, gives a stream
// that just stops there.
QByteArray handWritten(const std::function<void(StreamWriter&)>& write)
{
    StreamWriter writer;
    write(writer);
    return writer.bytes();
}

// A final dynamic block header with these literal/length code lengths
// (symbol, length) and distance code lengths, and 32 zero bits after it.
QByteArray dynamicHeader(const std::vector<std::pair<unsigned, std::uint8_t>>& literals,
                         const std::vector<std::uint8_t>& distances)
{
    // The header cannot declare fewer than 257 literal/length codes; symbols passed in must not
    // exceed 256.
    std::vector<std::uint8_t> lengths(257, 0);
    for (const auto& [symbol, length] : literals) {
        lengths[symbol] = length;
    }
    return handWritten([&](StreamWriter& w) {
        w.beginDynamic(lengths, distances, true);
        // With these bits the input does not end right at the header, so the expected error is
        // about the code and not about a cut.
        w.rawBits(0, 32);
    });
}

struct DamageCase {
    const char* name;
    // Called when the case runs, so filling the table at start-up packs nothing.
    std::function<QByteArray()> stream;
    const char* message;  // a part of what the error says
};

const DamageCase kDamage[] = {
    {"no input at all", [] { return QByteArray(); }, "cut short"},
    {"cut after one byte", [] { return dynamicStream().left(1); }, "cut short"},
    {"cut in the middle", [] { return dynamicStream().left(dynamicStream().size() / 2); }, "cut short"},
    {"cut one byte before the end", [] { return dynamicStream().chopped(1); }, "cut short"},
    {"a non-final block with nothing after it", [] { return handWritten([](StreamWriter& w) { w.stored("abc"); }); },
     "cut short"},
    {"a stored block longer than its input",
     [] { return handWritten([](StreamWriter& w) { w.stored(QByteArray(100, 'a'), true); }).chopped(10); },
     "cut short"},
    {"block type 3",
     [] {
         QByteArray stream = dynamicStream();
         // The type sits in bits 1 and 2, after the final flag; 3 is the value that names no block
         // type.
         setBits(stream, 1, 3, 2);
         return stream;
     },
     "block type"},
    {"an over-subscribed code length code", [] { return withCodeLengthLengths({1, 1, 1}); }, "over-subscribed"},
    {"an incomplete code length code", [] { return withCodeLengthLengths({2, 2, 2}); }, "incomplete"},
    {"no code length code at all", [] { return withCodeLengthLengths({}); }, "empty"},
    {"a stored length that does not match its complement",
     [] {
         QByteArray stream = handWritten([](StreamWriter& w) { w.stored("abcdef", true); });
         // Byte 0 holds the block header and its padding, bytes 1 and 2 the length, 3 and 4 its
         // complement. For length 6 byte 3 is 0xF9, and the flip makes it 0xE9.
         stream[3] = char(stream[3] ^ 0x10);
         return stream;
     },
     "complement"},
    {"a match before any output",
     [] {
         return handWritten([](StreamWriter& w) {
             w.beginFixed(true);
             w.match(5, 1);
             w.endBlock();
         });
     },
     "before the start"},
    {"a distance one past the output",
     [] {
         return handWritten([](StreamWriter& w) {
             w.beginFixed(true);
             w.literal('a');
             w.literal('b');
             w.literal('c');
             // Three bytes are out, so distance 4 points one byte before the first.
             w.match(3, 4);
             w.endBlock();
         });
     },
     "before the start"},
    {"distance code 31 when less than 64 KiB came before",
     [] {
         return handWritten([](StreamWriter& w) {
             w.stored(randomBytes(65'535, 1));
             w.beginFixed(true);
             // Code 31 covers distances 49,153 to 65,536, so its farthest one is a single byte
             // more than the 65,535 written before it.
             w.match(10, 65'536);
             w.endBlock();
         });
     },
     "before the start"},
    {"literal/length symbol 286",
     [] {
         return handWritten([](StreamWriter& w) {
             w.beginFixed(true);
             w.literal('a');
             w.rawLengthCode(286);
             w.endBlock();
         });
     },
     "invalid literal/length code"},
    {"literal/length symbol 287",
     [] {
         return handWritten([](StreamWriter& w) {
             w.beginFixed(true);
             w.rawLengthCode(287);
         });
     },
     "invalid literal/length code"},
    {"an over-subscribed literal/length code",
     [] { return dynamicHeader({{0, 1}, {1, 1}, {256, 1}}, completeLengths(1, {0})); },
     "literal/length code is over-subscribed"},
    {"an incomplete literal/length code",
     [] { return dynamicHeader({{0, 2}, {1, 2}, {256, 2}}, completeLengths(1, {0})); },
     "literal/length code is incomplete"},
    {"a literal/length code without the end code",
     [] { return dynamicHeader({{'a', 1}, {'b', 1}}, completeLengths(1, {0})); }, "no end code"},
    {"an over-subscribed distance code",
     [] { return dynamicHeader({{'a', 1}, {256, 1}}, std::vector<std::uint8_t>(3, 1)); },
     "distance code is over-subscribed"},
    {"a match in a block without distance codes",
     [] {
         return handWritten([](StreamWriter& w) {
             // One distance length of 0 is allowed for a block of literals only, so the error is
             // due when symbol 257 needs a distance, not at the header.
             w.beginDynamic(completeLengths(258, {'a', 256, 257}), {0}, true);
             w.literal('a');
             w.rawLengthCode(257);
             w.rawBits(0, 16);
         });
     },
     "invalid distance code"},
    {"the unused half of a one-code distance code",
     [] {
         return handWritten([](StreamWriter& w) {
             w.beginDynamic(completeLengths(258, {'a', 256, 257}), completeLengths(2, {1}), true);
             w.literal('a');
             w.rawLengthCode(257);
             // Distance code 1 is the only one and gets the one-bit code 0, so a 1 bit matches
             // nothing.
             w.rawBits(1, 1);
             w.rawBits(0, 16);
         });
     },
     "invalid distance code"},
    {"a repeat before the first code length",
     [] {
         return handWritten([](StreamWriter& w) {
             // Symbol 16 repeats the previous length, and here it comes first.
             w.beginDynamic(std::vector<std::uint8_t>(257, 0), {0}, true, {{16, 0}, {5}});
         });
     },
     "repeats before the first"},
    {"code lengths running past their count",
     [] {
         return handWritten([](StreamWriter& w) {
             // Symbol 18 with extra value 127 stands for 138 zeros; two of them make 276, past the
             // 257 + 1 lengths declared.
             w.beginDynamic(std::vector<std::uint8_t>(257, 0), {0}, true, {{18, 127}, {18, 127}});
         });
     },
     "run past their count"},
    {"literal/length symbol 286 in a block's own code",
     [] {
         return handWritten([](StreamWriter& w) {
             // Four symbols get 2 bits each, so the code is complete and the failure has to come
             // from using 286.
             w.beginDynamic(completeLengths(288, {'a', 256, 286, 287}), completeLengths(1, {0}), true);
             w.literal('a');
             w.rawLengthCode(286);
             w.rawBits(0, 16);
         });
     },
     "invalid literal/length code"},
};

void PrintTo(const DamageCase& damage, std::ostream* os)
{
    *os << damage.name;
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, Throws)
{
    const QByteArray stream = GetParam().stream();
    // Both piecings must give the same message, so an error may not depend on how input and output
    // are split.
    for (const Piecing piecing : {Piecing{1 << 20, 0}, Piecing{7, 1}}) {
        try {
            decodeDeflate64(stream, piecing.readSize, piecing.inputPiece);
            ADD_FAILURE() << "no error";
        } catch (const formats::Error& error) {
            EXPECT_TRUE(std::string(error.what()).find(GetParam().message) != std::string::npos) << error.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Deflate64, Damage, ::testing::ValuesIn(kDamage), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // GoogleTest accepts no spaces or punctuation in parameter names, and the results must
        // stay unique after the replacement.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

// Any single flipped bit in the first block's header is noticed: an error,
// or at least bytes that are not the original ones (the reader's CRC check
// catches those). Either way the decoder stops.
TEST(Deflate64Damage, FlippedHeaderBitsNeverPassUnnoticed)
{
    const QByteArray original = proseText(200'000, 11);
    for (unsigned bit = 0; bit < 8 * 60; ++bit) {
        QByteArray stream = dynamicStream();
        stream[bit / 8] = char(stream[bit / 8] ^ (1 << (bit % 8)));
        try {
            // Other exception types are not caught and fail the test.
            EXPECT_FALSE(decodeDeflate64(stream) == original) << "bit " << bit;
        } catch (const formats::Error&) {
        }
    }
}

} // namespace
