// The bit reader against a plain bit-by-bit reading of the same bytes, across
// several buffer refills, in the slow and the hot-loop interface, with byte
// reads in between.

#include "formats/error.h"
#include "formats/rar/bit_reader.h"
#include "sample_decode.h"

#include <gtest/gtest.h>

#include <random>

using formats::rar::BitReader;
using unpack29test::MemoryInput;

namespace {

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    // The seed is fixed, so each run tests the same bytes and a failing bit position can be
    // reproduced.
    std::mt19937 random(seed);
    QByteArray data(size, '\0');
    for (auto& c : data) {
        c = static_cast<char>(random());
    }
    return data;
}

// Bit n of data, first bit highest; zero past the end.
std::uint32_t referenceBits(const QByteArray& data, std::uint64_t at, unsigned count)
{
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t bit = at + i;
        // Bit 10, for example, lies in byte 1 and is brought down by a shift of 7 - 2 = 5. The
        // zero past the end keeps a read that crosses the last byte defined.
        const auto byte = bit / 8 < static_cast<std::uint64_t>(data.size()) ? static_cast<std::uint8_t>(data[static_cast<qsizetype>(bit / 8)]) : 0;
        value = (value << 1) | ((byte >> (7 - bit % 8)) & 1);
    }
    return value;
}

// The parameter is the chunk size given to MemoryInput, so the same reads run with input arriving
// in different portions.
class BitReaderInputs : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BitReaderInputs, MatchesBitByBitReadingAcrossRefills)
{
    // Larger than the reader's buffer several times over.
    const QByteArray data = randomBytes(900001, 7);
    MemoryInput input(data, GetParam());
    BitReader reader;
    reader.start(input);
    std::mt19937 random(11);
    std::uint64_t at = 0;
    const std::uint64_t total = static_cast<std::uint64_t>(data.size()) * 8;
    // One round through the byte case moves on by at most 7 + 39 * 8 = 319 bits, and the hot loop
    // checks the margin at each step, so with 600 bits in hand no round reaches the end of the
    // data.
    while (at + 600 < total) {
        switch (random() % 4) {
        case 0: { // slow path
            const unsigned n = 1 + random() % 16;
            ASSERT_EQ(reader.readBits(n), referenceBits(data, at, n)) << "at bit " << at;
            at += n;
            break;
        }
        case 1: { // hot-loop path, as the LZ decoder uses it
            // The hot loop works on a copy of the cursor. The reader knows nothing of what the
            // copy has taken until it is written back.
            BitReader::Cursor c = reader.cursor();
            for (int step = 0; step < 200 && at + 600 < total; ++step) {
                if (c.ptr > reader.fastLimit()) {
                    // The copy has to be stored before the refill, which works from the reader's
                    // own position, and fetched again afterwards because the old pointer may no
                    // longer fit the buffer.
                    reader.cursor() = c;
                    ASSERT_TRUE(reader.refill());
                    c = reader.cursor();
                }
                c.fill();
                const unsigned n = 1 + random() % 20;
                ASSERT_EQ(c.take(n), referenceBits(data, at, n)) << "at bit " << at;
                at += n;
            }
            // Without this the next case would read the bits of this loop a second time.
            reader.cursor() = c;
            break;
        }
        case 2: { // byte reads, as the PPMd decoder uses them
            reader.alignToByte();
            // Rounds the expected position up as the reader does: 13 becomes 16, while 16 stays
            // 16.
            at = (at + 7) / 8 * 8;
            reader.enterByteMode();
            // The count can be 0, so entering byte mode and going straight back to bit reads is
            // covered too.
            const int count = static_cast<int>(random() % 40);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(reader.readByte(), static_cast<int>(referenceBits(data, at, 8))) << "at bit " << at;
                at += 8;
            }
            break;
        }
        default:
            ASSERT_FALSE(reader.noBitsLeft());
            break;
        }
    }
}

// 0 sets no limit, 1 delivers single bytes, and the odd 4093 makes chunk ends fall at uneven
// places in the buffer.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, BitReaderInputs, ::testing::Values(std::size_t{0}, std::size_t{1}, std::size_t{4093}));

TEST(BitReader, EndsWithABoundedZeroFill)
{
    const QByteArray data("\xF0\x0F", 2);
    MemoryInput input(data, 1);
    BitReader reader;
    reader.start(input);
    EXPECT_EQ(reader.readBits(12), 0xF00u);
    EXPECT_FALSE(reader.noBitsLeft());
    EXPECT_EQ(reader.readBits(4), 0xFu);
    EXPECT_TRUE(reader.noBitsLeft());
    int zeroBits = 0;
    try {
        // The loop normally ends by the reader's exception; the limit only stops a reader that
        // would supply zeros forever.
        for (; zeroBits < 100000; ++zeroBits) {
            ASSERT_EQ(reader.readBits(1), 0u);
        }
    } catch (const formats::Error&) {
    }
    EXPECT_GT(zeroBits, 0);
    EXPECT_LE(zeroBits, static_cast<int>(BitReader::kZeroFill * 8 + 64));
    EXPECT_TRUE(reader.exhausted());
    EXPECT_LE(input.readsAfterEnd(), 1);
}

TEST(BitReader, ByteReadsEndWithMinusOne)
{
    MemoryInput input(QByteArray("\x01\x02", 2));
    BitReader reader;
    reader.start(input);
    reader.enterByteMode();
    EXPECT_EQ(reader.readByte(), 1);
    EXPECT_EQ(reader.readByte(), 2);
    int zeros = 0;
    int last = 0;
    while (zeros < 1000 && (last = reader.readByte()) == 0) {
        ++zeros;
    }
    EXPECT_EQ(last, -1);
    // The zero fill is counted exactly here, in whole bytes, before -1 reports the end.
    EXPECT_EQ(zeros, static_cast<int>(BitReader::kZeroFill));
    EXPECT_TRUE(reader.exhausted());
}

TEST(BitReader, StartDropsWhatWasLeftOfTheLastInput)
{
    MemoryInput first(QByteArray("\xAA\xBB\xCC", 3));
    MemoryInput second(QByteArray("\x12\x34", 2));
    BitReader reader;
    reader.start(first);
    // 0xAA starts with the bits 101, which is 5. The other 21 bits of the first input must not
    // show up after the second start.
    EXPECT_EQ(reader.readBits(3), 5u);
    reader.start(second);
    EXPECT_EQ(reader.readBits(16), 0x1234u);
}

} // namespace
