// The RAR 2.9-4.x decompressor on the shared sample archives: every compressed
// entry of every unencrypted single-volume sample must decode to its answer,
// also with bytes after the entry's data and with the input trickling in, and
// damaged copies must fail cleanly.

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "sample_decode.h"
#include "tests/support/tools.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace unpack29test;

namespace {

QString rarFixtures()
{
    const QString root = testsupport::fixturesDir();
    return root.isEmpty() ? root : QDir(root).filePath("rar");
}

// Samples with at least one entry compressed with unpack version 29 (the ones
// holding only stored entries have nothing for the decompressor).
const char* const kSamples[] = {
    "la-compress-normal", "la-compress-best", "la-filter", "la-lowdist-reset", "la-unicode", "rf-rar3-comment-plain",
    "rf-seektest",        "rf-unicode",       "rf-solid",  "la-rar4-solid",    "la-sfx",
};

class Unpack29Samples : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        if (rarFixtures().isEmpty() || !QDir(rarFixtures()).exists()) {
            GTEST_SKIP() << "RAR fixtures not found (VELMOR_FIXTURES_DIR)";
        }
        sample_ = loadSample(rarFixtures(), GetParam());
    }

    void expectAnswers(const std::vector<DecodeResult>& results) const
    {
        std::size_t next = 0;
        for (const SampleEntry& entry : sample_.entries) {
            if (!entry.decodable) {
                continue;
            }
            ASSERT_LT(next, results.size());
            const DecodeResult& r = results[next++];
            EXPECT_EQ(r.size, entry.raw.unpackedSize) << entry.path.toStdString();
            EXPECT_EQ(r.crc32, entry.raw.crc32) << entry.path.toStdString();
            EXPECT_EQ(r.sha256, entry.sha256) << entry.path.toStdString();
        }
        EXPECT_GT(next, 0u) << "sample has no entry for this decoder";
    }

    Sample sample_;
};

TEST_P(Unpack29Samples, DecodesEveryEntryToItsAnswer)
{
    std::vector<DecodeResult> results;
    try {
        results = decodeSample(sample_);
    } catch (const formats::Error& e) {
        if (isPpmdMissing(e)) {
            GTEST_SKIP() << "sample uses PPMd, whose model is not merged yet";
        }
        throw;
    }
    expectAnswers(results);
}

// AES padding follows a decrypted entry's data; in a solid archive the next
// entry must still start at its own first byte. Reads of a few bytes at a time
// exercise the refill paths.
TEST_P(Unpack29Samples, IgnoresBytesAfterEachEntryAndShortReads)
{
    const QByteArray padding("\xA5\x5A\xFF\x00\x13\x37\xC3\x3C\x81\x18\xE7\x7E\x42\x24\x99", 15);
    std::vector<DecodeResult> results;
    try {
        results = decodeSample(sample_, 7, padding);
    } catch (const formats::Error& e) {
        if (isPpmdMissing(e)) {
            GTEST_SKIP() << "sample uses PPMd, whose model is not merged yet";
        }
        throw;
    }
    expectAnswers(results);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Unpack29Samples, ::testing::ValuesIn(kSamples),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// One damaged decode: it must throw formats::Error or deliver exactly the
// entry's size, never more, and never keep asking an ended input.
struct Outcome {
    bool threw = false;
    bool intact = false;
};

Outcome decodeDamaged(const testsupport::RawRarEntry& entry, const QByteArray& packed)
{
    auto decoder = formats::rar::makeDecoder(entry.unpackVersion, entry.windowSize);
    MemoryInput input(packed);
    HashingOutput output;
    Outcome outcome;
    try {
        decoder->decode(input, entry.unpackedSize, output, false);
        EXPECT_EQ(output.size(), entry.unpackedSize);
        outcome.intact = output.crc32() == entry.crc32;
    } catch (const formats::Error&) {
        outcome.threw = true;
        EXPECT_LE(output.size(), entry.unpackedSize);
    }
    EXPECT_LE(input.readsAfterEnd(), 1);
    return outcome;
}

std::vector<testsupport::RawRarEntry> damageSubjects()
{
    std::vector<testsupport::RawRarEntry> subjects;
    for (const char* id : {"la-compress-normal", "la-filter", "la-lowdist-reset", "rf-seektest", "la-compress-best"}) {
        const Sample sample = loadSample(rarFixtures(), id);
        for (const SampleEntry& entry : sample.entries) {
            if (entry.decodable && !entry.raw.isSolid && entry.raw.packed.size() > 64) {
                subjects.push_back(entry.raw);
                break;
            }
        }
    }
    return subjects;
}

TEST(Unpack29Damaged, TruncatedDataFailsCleanly)
{
    if (rarFixtures().isEmpty()) {
        GTEST_SKIP() << "RAR fixtures not found (VELMOR_FIXTURES_DIR)";
    }
    for (const auto& entry : damageSubjects()) {
        const qsizetype n = entry.packed.size();
        for (const qsizetype cut : {qsizetype{0}, qsizetype{1}, qsizetype{5}, n / 3, n / 2, n - 16, n - 2}) {
            SCOPED_TRACE(entry.name.toStdString() + " cut at " + std::to_string(cut));
            const Outcome outcome = decodeDamaged(entry, entry.packed.left(cut));
            EXPECT_TRUE(outcome.threw || !outcome.intact || cut >= n - 2);
        }
    }
}

TEST(Unpack29Damaged, FlippedBitsFailCleanly)
{
    if (rarFixtures().isEmpty()) {
        GTEST_SKIP() << "RAR fixtures not found (VELMOR_FIXTURES_DIR)";
    }
    int failures = 0;
    int runs = 0;
    for (const auto& entry : damageSubjects()) {
        const qsizetype bits = entry.packed.size() * 8;
        const int flips = entry.unpackedSize > 100000 ? 40 : 150;
        for (int k = 0; k < flips; ++k) {
            // Spread over the whole stream, the table header included.
            const qsizetype bit = k < 40 ? k * 7 % std::min<qsizetype>(bits, 512) : (k * 104729LL) % bits;
            QByteArray damaged = entry.packed;
            damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
            SCOPED_TRACE(entry.name.toStdString() + " bit " + std::to_string(bit));
            const Outcome outcome = decodeDamaged(entry, damaged);
            ++runs;
            failures += (outcome.threw || !outcome.intact) ? 1 : 0;
        }
    }
    // Most flips must show; a few land in bits that carry nothing.
    EXPECT_GT(failures, runs * 3 / 4);
}

TEST(Unpack29Damaged, RandomBytesFailCleanly)
{
    std::mt19937 random(29);
    testsupport::RawRarEntry entry;
    entry.unpackVersion = 29;
    entry.windowSize = 0x10000;
    for (int round = 0; round < 200; ++round) {
        QByteArray junk(static_cast<qsizetype>(random() % 3000), '\0');
        for (auto& c : junk) {
            c = static_cast<char>(random());
        }
        if (round % 2 == 0 && !junk.isEmpty()) {
            junk[0] = static_cast<char>(junk[0] & 0x7F); // an LZ block, not PPMd
        }
        entry.unpackedSize = random() % 100000;
        SCOPED_TRACE("round " + std::to_string(round));
        decodeDamaged(entry, junk);
    }
}

} // namespace
