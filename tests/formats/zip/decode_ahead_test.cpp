// Decoding on a thread of its own while this one writes: the same calls to the
// decoder, the same bytes, counts and failures as one thread in turn, and a
// writer that fails stops the decoder.

#include "formats/decode_ahead.h"
#include "formats/error.h"
#include "tests/formats/zip/memory_streams.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = formats::kDecodeBlock;

QByteArray content(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return bytes;
}

struct Row {
    const char* name;
    qsizetype size;
    std::size_t shortEvery;            // every n-th call gives a third of what is asked; 0: never
    std::optional<int> throwAtCall;    // that call throws instead of giving bytes
    std::optional<std::uint64_t> writerFailsAt;
};

void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

struct Outcome {
    QByteArray written;
    std::vector<std::int64_t> counts;
    std::vector<std::size_t> asked;
    std::string failure;
};

Outcome run(const Row& row, std::uint64_t declaredSize)
{
    const QByteArray data = content(row.size);
    Outcome outcome;
    qsizetype given = 0;
    const auto read = [&](unsigned char* out, std::size_t size) -> std::size_t {
        outcome.asked.push_back(size);
        if (row.throwAtCall && int(outcome.asked.size()) == *row.throwAtCall) {
            throw formats::Error("the data is damaged: its CRC does not match");
        }
        std::size_t n = std::min<std::size_t>(size, std::size_t(data.size() - given));
        if (row.shortEvery > 0 && outcome.asked.size() % row.shortEvery == 0) {
            n = std::min(n, size / 3);
        }
        std::memcpy(out, data.constData() + given, n);
        given += qsizetype(n);
        return n;
    };
    ziptest::MemoryOutputStream out;
    out.failAt = row.writerFailsAt;
    try {
        formats::copyDecoded(read, declaredSize, 0, out, [&](std::int64_t n) { outcome.counts.push_back(n); });
    } catch (const std::exception& error) {
        outcome.failure = error.what();
    }
    outcome.written = out.bytes;
    return outcome;
}

class DecodeAheadTest : public ::testing::TestWithParam<Row> {};

TEST_P(DecodeAheadTest, DoesWhatOneThreadDoes)
{
    const Row& row = GetParam();
    const Outcome plain = run(row, 0);
    const Outcome ahead = run(row, formats::kDecodeAheadFrom);
    EXPECT_TRUE(ahead.written == plain.written) << ahead.written.size() << " bytes, not " << plain.written.size();
    EXPECT_EQ(ahead.counts, plain.counts);
    EXPECT_EQ(ahead.failure, plain.failure);
    if (!row.writerFailsAt) {
        // A writer that fails may leave the decoder a few slots ahead; else it is called exactly as often.
        EXPECT_EQ(ahead.asked, plain.asked);
    }
    // And one thread does what it should: every block it was given is written, in order.
    EXPECT_TRUE(plain.written == content(row.size).left(plain.written.size()));
    EXPECT_EQ(plain.counts.empty() ? 0 : plain.counts.back(), plain.written.size());
    EXPECT_TRUE(std::all_of(plain.asked.begin(), plain.asked.end(), [](std::size_t n) { return n == kBlock; }));
    if (!row.throwAtCall && !row.writerFailsAt) {
        EXPECT_EQ(plain.written.size(), row.size);
        EXPECT_EQ(plain.failure, "");
    }
}

// As the decoder's ring holds them: 4 blocks a slot, 64 blocks in all.
constexpr qsizetype kSlot = 4 * kBlock;
constexpr std::size_t kRingBlocks = 64;

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAheadTest,
    ::testing::Values(
        Row{"EndsOnASlotEdge", 32 * kSlot, 0, {}, {}}, Row{"EndsInsideASlot", 33 * kSlot + 1000, 0, {}, {}},
        Row{"ShortReads", 20 * kSlot + 77, 7, {}, {}}, Row{"ShortReadsEverywhere", 12 * kSlot, 1, {}, {}},
        Row{"DecoderFailsAtOnce", 12 * kSlot, 0, 1, {}},
        Row{"DecoderFailsInsideASlot", 30 * kSlot, 0, 4 * 21 + 3, {}},
        Row{"DecoderFailsAfterAFullSlot", 30 * kSlot, 0, 4 * 17 + 1, {}},
        Row{"DecoderFailsWithShortReads", 36 * kSlot, 5, 100, {}},
        Row{"WriterFailsAtOnce", 36 * kSlot, 0, {}, 100},
        Row{"WriterFailsLate", 36 * kSlot, 3, {}, 28 * kSlot + 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The decoder of an endless entry stops when the writer fails: the call
// returns (instead of waiting for an end that never comes) and the decoder
// was not let run far ahead.
TEST(DecodeAhead, AFailingWriterStopsAnEndlessDecoder)
{
    std::size_t calls = 0;
    const auto endless = [&](unsigned char* out, std::size_t size) {
        ++calls;
        std::memset(out, 'x', size);
        return size;
    };
    ziptest::MemoryOutputStream out;
    out.failAt = 12 * kSlot;
    std::int64_t last = 0;
    EXPECT_THROW(formats::copyDecoded(endless, formats::kDecodeAheadFrom, 0, out, [&](std::int64_t n) { last = n; }),
                 storage::Error);
    EXPECT_EQ(last, 12 * kSlot);
    EXPECT_LE(calls, 12 * 4 + kRingBlocks + 1);
}

// So does a progress report that throws (a cancel).
TEST(DecodeAhead, AThrowingReportStopsTheDecoder)
{
    const auto endless = [](unsigned char* out, std::size_t size) {
        std::memset(out, 'y', size);
        return size;
    };
    ziptest::MemoryOutputStream out;
    EXPECT_THROW(formats::copyDecoded(endless, formats::kDecodeAheadFrom, 0, out,
                                      [](std::int64_t n) {
                                          if (n > 40 * std::int64_t(kBlock)) {
                                              throw formats::Error("cancelled");
                                          }
                                      }),
                 formats::Error);
    EXPECT_EQ(out.bytes.size(), 41 * qsizetype(kBlock));
}

} // namespace
