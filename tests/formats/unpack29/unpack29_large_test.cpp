// The two large entries of the shared samples (241.6 MB PPMd/LZSS and 20 MB
// LZSS), hashed while they stream out.

#include "formats/error.h"
#include "sample_decode.h"
#include "tests/support/tools.h"

#include <QDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace unpack29test;

namespace {

// Each parameter names one sample, which is loaded and decoded through decodeSample; the result's
// size, CRC-32 and SHA-256 are then compared with the sample's first entry. Missing fixtures or
// missing PPMd support skip the test instead of failing it.
class Unpack29LargeSamples : public ::testing::TestWithParam<const char*> {};

TEST_P(Unpack29LargeSamples, DecodesToItsAnswer)
{
    const QString root = testsupport::fixturesDir();
    if (root.isEmpty() || !QDir(root).exists("rar")) {
        GTEST_SKIP() << "RAR fixtures not found (VELMOR_FIXTURES_DIR)";
    }
    const Sample sample = loadSample(QDir(root).filePath("rar"), GetParam());
    std::vector<DecodeResult> results;
    try {
        results = decodeSample(sample);
    } catch (const formats::Error& e) {
        if (isPpmdMissing(e)) {
            GTEST_SKIP() << "sample uses PPMd, whose model is not merged yet";
        }
        // Any other decoder error leaves the test body and fails the test.
        throw;
    }
    // An ASSERT, because results[0] below must not be reached with an empty vector.
    ASSERT_EQ(results.size(), 1u);
    const SampleEntry& entry = sample.entries.front();
    EXPECT_EQ(results[0].size, entry.raw.unpackedSize);
    EXPECT_EQ(results[0].crc32, entry.raw.crc32);
    EXPECT_EQ(results[0].sha256, entry.sha256);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Unpack29LargeSamples, ::testing::Values("la-multi-lzss", "la-ppmd-lzss"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: la-multi-lzss becomes la_multi_lzss.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
