// Damaged compressed data: the decoders must throw formats::Error or deliver
// exactly the declared size (whose CRC then fails), never crash, read out of
// bounds (run under ASan in CI) or keep going once the input is used up.

#include "generated_streams.h"
#include "old_decoder_io.h"

#include "formats/rar/decoder.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace unpackold;

// One entry of a stream case, with the entries before it that set up its
// solid state.
struct Target {
    const StreamCase* run;
    std::size_t entry;
};

std::vector<Target> targets()
{
    std::vector<Target> list;
    for (const auto& c : streamCases()) {
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            list.push_back({&c, i});
        }
    }
    return list;
}

std::string targetName(const Target& t)
{
    return std::string(t.run->name) + "_entry" + std::to_string(t.entry + 1);
}

void PrintTo(const Target& t, std::ostream* os)
{
    *os << targetName(t);
}

std::uint32_t crcOf(const StreamEntry& e)
{
    return QString::fromLatin1(e.crc32).toUInt(nullptr, 16);
}

struct DamagedResult {
    DecodeResult target;
    bool laterFailed = false; // an entry after it threw or came out wrong
};

// Decodes the target entry with its data replaced by packed, then the rest of
// its run (damage to the tables a solid entry leaves for the next shows
// there).
DamagedResult decodeDamaged(const Target& t, const QByteArray& packed, std::uint64_t size)
{
    const auto& entries = t.run->entries;
    auto decoder = formats::rar::makeDecoder(t.run->version, t.run->window);
    for (std::size_t i = 0; i < t.entry; ++i) {
        const auto before = decodeEntry(*decoder, streamData(entries[i]), entries[i].size, t.run->solid && i > 0);
        EXPECT_FALSE(before.threw);
    }
    DamagedResult result;
    result.target = decodeEntry(*decoder, packed, size, t.run->solid && t.entry > 0);
    if (!result.target.threw && t.run->solid) {
        for (std::size_t i = t.entry + 1; i < entries.size() && !result.laterFailed; ++i) {
            const auto after = decodeEntry(*decoder, streamData(entries[i]), entries[i].size, true);
            result.laterFailed = after.threw || after.crc32 != crcOf(entries[i]);
        }
    }
    return result;
}

class DamagedInput : public ::testing::TestWithParam<Target> {
protected:
    const StreamEntry& entry() const { return GetParam().run->entries[GetParam().entry]; }
};

TEST_P(DamagedInput, TruncatedDataIsReported)
{
    const QByteArray packed = streamData(entry());
    const auto n = packed.size();
    for (const qsizetype cut : {qsizetype{0}, qsizetype{1}, qsizetype{2}, n / 4, n / 2}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto result = decodeDamaged(GetParam(), packed.left(cut), entry().size).target;
        // Half the data cannot hold the whole entry: running out must be an
        // error, not zeros decoded as data.
        EXPECT_TRUE(result.threw);
    }
    for (const qsizetype cut : {n - 2, n - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const auto result = decodeDamaged(GetParam(), packed.left(cut), entry().size).target;
        EXPECT_TRUE(result.threw || result.size == entry().size);
    }
}

TEST_P(DamagedInput, FlippedBitsAreReportedOrFailTheCrc)
{
    const QByteArray packed = streamData(entry());
    const qsizetype step = std::max<qsizetype>(1, packed.size() / 700);
    int tried = 0;
    int noticed = 0;
    for (qsizetype at = 0; at < packed.size(); at += step) {
        QByteArray damaged = packed;
        damaged[at] = static_cast<char>(damaged[at] ^ (1 << (at % 8)));
        const auto [result, laterFailed] = decodeDamaged(GetParam(), damaged, entry().size);
        ASSERT_TRUE(result.threw || result.size == entry().size) << "flip at byte " << at;
        ++tried;
        noticed += result.threw || result.crc32 != crcOf(entry()) || laterFailed;
    }
    // A flip can land in padding or in a code that decodes alike; most must
    // show.
    EXPECT_GE(noticed * 10, tried * 9) << noticed << " of " << tried << " flips noticed";
}

TEST_P(DamagedInput, ADeclaredSizeBeyondTheDataEndsWithAnError)
{
    const auto result =
        decodeDamaged(GetParam(), streamData(entry()), entry().size + (std::uint64_t{1} << 40)).target;
    EXPECT_TRUE(result.threw);
    EXPECT_LT(result.size, entry().size + (std::uint64_t{1} << 24));
}

INSTANTIATE_TEST_SUITE_P(Old, DamagedInput, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return targetName(info.param); });

TEST(OldDecodersOnGarbage, ValidStartThenRandomBytes)
{
    std::mt19937 random(20240601);
    for (const auto& c : streamCases()) {
        const QByteArray start = streamData(c.entries[0]).left(64);
        for (int round = 0; round < 40; ++round) {
            QByteArray packed = round % 2 == 0 ? start : QByteArray{};
            const int extra = 16 + static_cast<int>(random() % 4096);
            for (int i = 0; i < extra; ++i) {
                packed.append(static_cast<char>(random()));
            }
            const std::uint64_t size = 1 + random() % (1u << 20);
            auto decoder = formats::rar::makeDecoder(c.version, c.window);
            const auto result = decodeEntry(*decoder, packed, size, false);
            ASSERT_TRUE(result.threw || result.size == size) << c.name << " round " << round;
        }
    }
}

} // namespace
