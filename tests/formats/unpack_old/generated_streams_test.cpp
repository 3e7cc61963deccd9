// Decoding the streams in data/ (see generated_streams.h), and the decoders'
// handling of solid runs, empty entries and window sizes.

#include "generated_streams.h"
#include "old_decoder_io.h"

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "formats/rar/unpack15.h"
#include "formats/rar/unpack20.h"

#include <gtest/gtest.h>

namespace {

using namespace unpackold;

// The defaulted comparison covers size and both digests, so one EXPECT_EQ checks a whole entry.
struct Digest {
    std::uint64_t size = 0;
    QString crc32;
    QString sha256;
    bool operator==(const Digest&) const = default;
};

// Lets googletest show both digests in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Digest& d)
{
    return os << d.size << " bytes, crc " << d.crc32.toStdString() << ", sha256 " << d.sha256.toStdString();
}

Digest expectedDigest(const StreamEntry& e)
{
    return {e.size, QString::fromLatin1(e.crc32), QString::fromLatin1(e.sha256)};
}

// Decodes a case's entries in order with one decoder.
std::vector<Digest> decodeRun(formats::rar::Decoder& decoder, const StreamCase& c, std::size_t chunk = SIZE_MAX,
                              std::size_t* largestWrite = nullptr, std::size_t* writes = nullptr)
{
    // Only the decoder is carried from entry to entry. Each entry gets its own input and output,
    // so a digest covers that entry alone.
    std::vector<Digest> digests;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        BufferInput in(streamData(c.entries[i]), chunk);
        DigestOutput out;
        // The first entry starts fresh even in a solid case, as there is nothing before it to
        // continue.
        decoder.decode(in, c.entries[i].size, out, c.solid && i > 0);
        digests.push_back({out.size(), crcHex(out.crc32()), out.sha256()});
        // The largest write is a maximum over the run and the write count a sum; both build on the
        // caller's value, so the caller sets them to zero first.
        if (largestWrite != nullptr) {
            *largestWrite = std::max(*largestWrite, out.largestWrite());
        }
        if (writes != nullptr) {
            *writes += out.writes();
        }
    }
    return digests;
}

class GeneratedStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(GeneratedStreams, DecodeToTheConfirmedBytes)
{
    const StreamCase& c = GetParam();
    // Pieces of one and five bytes make the decoder refill its input at many more points than a
    // single large read does, and the result must not depend on that.
    for (const std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{5}}) {
        SCOPED_TRACE(chunk == SIZE_MAX ? std::string("whole input") : "input pieces of " + std::to_string(chunk));
        auto decoder = formats::rar::makeDecoder(c.version, c.window);
        std::size_t largestWrite = 0;
        std::size_t writes = 0;
        const auto digests = decodeRun(*decoder, c, chunk, &largestWrite, &writes);
        ASSERT_EQ(digests.size(), c.entries.size());
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < digests.size(); ++i) {
            EXPECT_EQ(digests[i], expectedDigest(c.entries[i])) << "entry " << i + 1;
            total += c.entries[i].size;
        }
        // Output goes out in pieces no larger than the window.
        EXPECT_LE(largestWrite, c.window);
        // Follows from the limit above: v20_wrap has 150000 bytes and a 65536-byte window, so the
        // division asks for at least two writes. For cases smaller than their window it gives zero
        // and checks nothing.
        EXPECT_GE(writes, total / c.window);
    }
}

// One decoder runs the whole case twice without being rebuilt. The second run's first entry is
// passed as not solid, so window contents, tables and other state left by the first run must not
// affect it.
TEST_P(GeneratedStreams, ANonSolidStartForgetsThePreviousRun)
{
    const StreamCase& c = GetParam();
    auto decoder = formats::rar::makeDecoder(c.version, c.window);
    const auto first = decodeRun(*decoder, c);
    const auto second = decodeRun(*decoder, c);
    EXPECT_EQ(second, first);
}

TEST_P(GeneratedStreams, EmptyEntriesInsideARunChangeNothing)
{
    const StreamCase& c = GetParam();
    auto decoder = formats::rar::makeDecoder(c.version, c.window);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
        BufferInput in(streamData(c.entries[i]));
        DigestOutput out;
        decoder->decode(in, c.entries[i].size, out, c.solid && i > 0);
        EXPECT_EQ((Digest{out.size(), crcHex(out.crc32()), out.sha256()}), expectedDigest(c.entries[i]))
            << "entry " << i + 1;

        // In a solid case the empty entry is itself marked solid, and the next real entry must
        // still continue from the one before it. A decoder that reset itself or tried to read
        // tables here would spoil the following digest.
        BufferInput none(QByteArray{});
        DigestOutput nothing;
        decoder->decode(none, 0, nothing, c.solid);
        EXPECT_EQ(nothing.size(), 0u);
    }
}

// Names each instance after its case; googletest accepts only letters, digits and underscores
// here, so case names must keep to those.
INSTANTIATE_TEST_SUITE_P(Old, GeneratedStreams, ::testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OldDecoders, EmptyEntryWithoutDataGivesNothing)
{
    for (const int version : {15, 20, 26}) {
        SCOPED_TRACE(version);
        auto decoder = formats::rar::makeDecoder(version, 1u << 16);
        BufferInput in(QByteArray{});
        DigestOutput out;
        EXPECT_NO_THROW(decoder->decode(in, 0, out, false));
        EXPECT_EQ(out.size(), 0u);
        // Stricter than a size of zero: not even a write call with no bytes is expected.
        EXPECT_EQ(out.writes(), 0u);
    }
}

TEST(OldDecoders, RefuseADictionaryBeyondFourMebibytes)
{
    // The limit is inclusive: 8 MiB is refused, while exactly 4 MiB is accepted below.
    EXPECT_THROW(formats::rar::makeUnpack20(8u << 20), formats::Error);
    EXPECT_THROW(formats::rar::makeUnpack15(8u << 20), formats::Error);
    EXPECT_NO_THROW(formats::rar::makeUnpack20(4u << 20));
}

} // namespace
