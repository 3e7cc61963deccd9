/*
 * Runs generated data through the test encoder and back through PpmdModelH, then feeds the decoder
 * several segments, bad parameters, damaged streams and noise. encode() and decode() must be given
 * the same order and memory size, because each side rebuilds the model from the symbols alone and
 * one difference spoils all that follows. The generators have fixed seeds, so each run sees the
 * same data. Test cases refer to their input by its index in inputs(), and inputData() makes the
 * bytes on first use and keeps them.
 */
#include "formats/error.h"
#include "formats/rar/ppmd_h.h"
#include "tests/formats/ppmd/ppmd_encoder.h"
#include "tests/formats/ppmd/ppmd_test_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using formats::rar::PpmdModelH;
using namespace ppmdtest;

constexpr std::uint32_t kMiB = 1u << 20;

struct Input {
    std::string name;
    std::function<Bytes()> make;
};

const std::vector<Input>& inputs()
{
    // The position in this list matters, as cases elsewhere use plain numbers: 2 is Text, 4 is
    // Runs and 5 is Mixed. Add new inputs at the end.
    static const std::vector<Input> all = {
        {"OneByte", [] { return Bytes{'a'}; }},
        {"EveryByteOnce", [] {
             // Counts down from 255 to 0, so no byte has occurred before when it is coded.
             Bytes b;
             for (int i = 0; i < 256; ++i)
                 b.push_back(static_cast<std::uint8_t>(255 - i));
             return b;
         }},
        {"Text", [] {
             std::mt19937 rng(1);
             Bytes b;
             appendText(b, 300000, rng);
             return b;
         }},
        {"Random", [] {
             std::mt19937 rng(2);
             Bytes b;
             appendRandom(b, 200000, rng);
             return b;
         }},
        {"Runs", [] {
             std::mt19937 rng(3);
             Bytes b;
             appendRuns(b, 1000000, rng);
             return b;
         }},
        // Enough variety for the memory to fill up more than once.
        {"Mixed", [] { return mixedInput(4); }},
    };
    return all;
}

const Bytes& inputData(std::size_t index)
{
    static std::vector<Bytes> cache(inputs().size());
    // An empty slot means not made yet, which works because no input is empty. The outer vector
    // never changes its size, so returned references stay valid.
    if (cache[index].empty())
        cache[index] = inputs()[index].make();
    return cache[index];
}

struct Encoded {
    Bytes stream;
    unsigned restarts = 0;
};

Encoded encode(const Bytes& data, int order, std::uint32_t memory)
{
    ppmdtest::PpmdEncoderH encoder;
    encoder.restart(order, memory);
    encoder.beginSegment();
    for (std::uint8_t b : data)
        encoder.encode(b);
    encoder.endSegment();
    return {encoder.output(), encoder.restarts()};
}

// Decodes count symbols; stops at the first failure.
Bytes decode(PpmdModelH& model, VectorInput& in, std::size_t count)
{
    Bytes out;
    out.reserve(count);
    // Starts the range coder but not the model, so the caller must have called restart() before.
    // This lets PpmdBlocks decode several segments on one continuing model.
    model.initDecoder(in);
    for (std::size_t i = 0; i < count; ++i) {
        const int symbol = model.decodeSymbol(in);
        // The caller learns of a failure from the length: the result is then shorter than count.
        if (symbol < 0)
            break;
        out.push_back(static_cast<std::uint8_t>(symbol));
    }
    return out;
}

struct RoundTripCase {
    std::size_t input;
    int order;
    std::uint32_t memory;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << inputs()[c.input].name << ", order " << c.order << ", memory " << c.memory;
}

class PpmdRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(PpmdRoundTrip, DecodesWhatWasEncodedAndEndsOnTheLastByte)
{
    const RoundTripCase& c = GetParam();
    const Bytes& data = inputData(c.input);
    const Encoded encoded = encode(data, c.order, c.memory);

    PpmdModelH model;
    model.restart(c.order, c.memory);
    ASSERT_TRUE(model.ready());
    VectorInput in(encoded.stream);
    const Bytes decoded = decode(model, in, data.size());
    // Checked before the contents, so that an early decoder failure is told apart from wrong
    // symbols.
    ASSERT_EQ(decoded.size(), data.size());
    EXPECT_TRUE(decoded == data);
    // What follows a PPMd block is read by the LZSS decoder from the next byte.
    EXPECT_EQ(in.position(), encoded.stream.size());
    EXPECT_TRUE(model.ready());
    // A match alone would not show that the memory-full path was taken. The encoder's count does,
    // and the decoder must have restarted at the same symbols to agree.
    if (inputs()[c.input].name == "Mixed" && c.memory <= kMiB) {
        EXPECT_GT(encoded.restarts, 0u) << "the memory never filled up";
    }
}

std::vector<RoundTripCase> roundTripCases()
{
    std::vector<RoundTripCase> cases;
    // Six inputs with five orders make 30 cases, and the four below bring them to 34. Mixed gets 1
    // MiB instead of 8 so that it fills the memory.
    for (std::size_t input = 0; input < inputs().size(); ++input)
        for (int order : {2, 4, 6, 16, 64})
            cases.push_back({input, order, inputs()[input].name == "Mixed" ? kMiB : 8 * kMiB});
    // Memory so small that the model restarts every few hundred symbols.
    cases.push_back({2, 6, 2048});
    cases.push_back({5, 4, 16 * 1024});
    // A memory size that is not a power of two.
    cases.push_back({5, 64, 100000});
    // Order 255 is the highest one accepted; PpmdParameters checks that 256 is refused.
    cases.push_back({4, 255, kMiB});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PpmdRoundTrip, testing::ValuesIn(roundTripCases()),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                             // Gives names such as Text_Order6_Mem2048. They must be unique, so a
                             // combination of input, order and memory may be listed once.
                             return inputs()[info.param.input].name + "_Order" + std::to_string(info.param.order)
                                 + "_Mem" + std::to_string(info.param.memory);
                         });

// RAR codes a file as several PPMd blocks: a block without the reset flag
// continues the model with a fresh range coder, a block with it starts anew
// in the same memory or in memory of another size.
TEST(PpmdBlocks, ModelCarriesOverSegmentsAndRestartsOnRequest)
{
    struct Segment {
        bool reset;
        int order;
        std::uint32_t memory;
        std::size_t from, size;
    };
    const Bytes& data = inputData(5);
    // The ranges need not join up, since the model sees symbols and not offsets, but the data must
    // be at least 1,400,000 bytes long for the last one. The third segment codes a single symbol,
    // the fourth restarts in the same memory size and the fifth in a larger one.
    const std::vector<Segment> segments = {
        {true, 6, kMiB, 0, 150000},       {false, 6, kMiB, 150000, 400000}, {false, 6, kMiB, 550000, 1},
        {true, 16, kMiB, 551000, 300000}, {true, 3, 3 * kMiB, 0, 200000},   {false, 3, 3 * kMiB, 900000, 500000},
    };

    ppmdtest::PpmdEncoderH encoder;
    std::vector<std::size_t> ends;
    for (const Segment& s : segments) {
        if (s.reset)
            encoder.restart(s.order, s.memory);
        encoder.beginSegment();
        for (std::size_t i = 0; i < s.size; ++i)
            encoder.encode(data[s.from + i]);
        encoder.endSegment();
        ends.push_back(encoder.output().size());
    }

    PpmdModelH model;
    // One input serves all segments, so a decoder that reads a byte too many or too few in one
    // segment starts the next at the wrong place.
    VectorInput in(encoder.output());
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const Segment& s = segments[k];
        if (s.reset)
            model.restart(s.order, s.memory);
        const Bytes decoded = decode(model, in, s.size);
        // Stops at the first bad segment, because the ones after it may continue the same model.
        ASSERT_TRUE(std::equal(decoded.begin(), decoded.end(), data.begin() + static_cast<std::ptrdiff_t>(s.from),
                               data.begin() + static_cast<std::ptrdiff_t>(s.from + s.size))
                    && decoded.size() == s.size)
            << "segment " << k;
        EXPECT_EQ(in.position(), ends[k]) << "segment " << k;
    }
}

TEST(PpmdParameters, RejectsOrdersAndSizesOutsideTheFormat)
{
    struct Bad {
        int order;
        std::size_t memory;
    };
    // Values just past a limit stand beside plainly wrong ones: order 1 and 257 MiB are refused
    // here, while order 2 and 256 MiB are accepted at the end of the test.
    for (const Bad& bad : {Bad{1, kMiB}, Bad{0, kMiB}, Bad{-3, kMiB}, Bad{256, kMiB}, Bad{6, 0}, Bad{6, 1000},
                           Bad{6, std::size_t{257} * kMiB}}) {
        PpmdModelH model;
        EXPECT_THROW(model.restart(bad.order, bad.memory), formats::Error)
            << "order " << bad.order << " memory " << bad.memory;
        // The refused restart must also leave the object without a usable model.
        EXPECT_FALSE(model.ready());
    }
    PpmdModelH model;
    EXPECT_FALSE(model.ready());
    const Bytes nothing;
    VectorInput in(nothing);
    // Starting the coder without a model and without input must do no harm; the failure shows in
    // decodeSymbol.
    model.initDecoder(in);
    EXPECT_EQ(model.decodeSymbol(in), -1) << "no model yet";
    model.restart(2, 256 * std::size_t{kMiB});
    EXPECT_TRUE(model.ready());
}

// Damaged streams must end in -1 or in wrong symbols, within bounds and in
// bounded time (the ASan build checks the bounds).
TEST(PpmdDamage, FlippedAndTruncatedStreamsFailCleanly)
{
    std::mt19937 rng(7);
    Bytes data;
    appendText(data, 60000, rng);
    appendRandom(data, 20000, rng);
    appendText(data, 60000, rng);
    const std::uint32_t memory = 64 * 1024; // small: damage also meets restarts
    const Encoded encoded = encode(data, 8, memory);
    const std::size_t n = encoded.stream.size();

    std::vector<Bytes> damaged;
    // Offsets 0, 1 and 3 lie in the four bytes that start the range coder, the others at its first
    // later byte, further in, and near the end.
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{50}, n / 3,
                           n / 2, n - 6}) {
        for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            Bytes b = encoded.stream;
            b[at] ^= mask;
            damaged.push_back(std::move(b));
        }
    }
    // These six come after the 24 flipped streams, so in failure messages cases 0 to 23 are flips
    // and 24 to 29 truncations. Keeping 0 or 2 bytes does not even fill the coder's first four.
    for (std::size_t keep : {std::size_t{0}, std::size_t{2}, std::size_t{5}, std::size_t{100}, n / 2, n - 5}) {
        damaged.emplace_back(encoded.stream.begin(), encoded.stream.begin() + static_cast<std::ptrdiff_t>(keep));
    }

    for (std::size_t k = 0; k < damaged.size(); ++k) {
        PpmdModelH model;
        model.restart(8, memory);
        VectorInput in(damaged[k]);
        const Bytes decoded = decode(model, in, data.size());
        const bool failed = decoded.size() < data.size();
        // A flipped bit may still decode to the full length, as the format's symbols carry no
        // checksum. Then the output must at least differ.
        EXPECT_TRUE(failed || decoded != data) << "case " << k;
        if (failed) {
            EXPECT_FALSE(model.ready()) << "case " << k;
            // Failure must last: a further call may not resume with symbols from a broken model.
            EXPECT_EQ(model.decodeSymbol(in), -1) << "case " << k << ": stays failed";
        }
    }
    // A truncated stream cannot go on long on invented zero bytes.
    {
        PpmdModelH model;
        model.restart(8, memory);
        const Bytes half(encoded.stream.begin(), encoded.stream.begin() + static_cast<std::ptrdiff_t>(n / 2));
        VectorInput in(half);
        EXPECT_LT(decode(model, in, data.size()).size(), data.size());
    }
}

TEST(PpmdDamage, NoiseNeverCrashes)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        Bytes noise;
        appendRandom(noise, 1 + rng() % 4000, rng);
        // Every third round replaces the noise with one repeated byte, 0x00 in rounds 0, 6, 12 and
        // so on, 0xFF in rounds 3, 9, 15 and so on.
        if (round % 3 == 0)
            std::fill(noise.begin(), noise.end(), static_cast<std::uint8_t>(round % 2 ? 0xFF : 0x00));
        // Orders from 2 to 64, and below memory from 2048 to 264,191 bytes, all within what
        // restart() accepts, so an exception here would be a failure.
        const int order = 2 + static_cast<int>(rng() % 63);
        PpmdModelH model;
        model.restart(order, 2048 + rng() % (256 * 1024));
        VectorInput in(noise);
        // Asks for far more symbols than at most 4000 bytes would normally hold. The result does
        // not matter; the call has to return.
        decode(model, in, 2000000);
        EXPECT_LE(in.position(), noise.size());
    }
}

} // namespace
