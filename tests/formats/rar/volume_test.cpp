// Volume sets in the order given: split entries join only across
// consecutive volumes, and any other order fails just the affected entries.

#include "rar_test_util.h"

#include "formats/error.h"

#include "tests/support/rar_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using rartest::openRar;
using rartest::writeToBuffer;
using testsupport::RarBuildEntry;
using testsupport::RarBuildOptions;
using testsupport::RarCipher;
using testsupport::storedEntry;

// SplitSet encrypts with this and writeAll opens with it, so failures seen through writeAll do not
// come from a wrong password.
const QString kPassword = QStringLiteral("TestPass");

// Repeatable content that differs by seed. The i >> 5 term breaks up the 256-byte cycle of i * 7:
// with seed 1, byte 0 is 31 but byte 256 is 31 ^ 8 = 23, so parts joined in the wrong order do not
// look alike.
QByteArray bytesOf(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + seed * 31) ^ (i >> 5));
    }
    return data;
}

// v1: first, split part 1 | v2: split part 2 | v3: split part 3 |
// v4: split part 4, mid, plain part 1 | v5: plain part 2, tail.
// The AES entry is cut at offsets that are no multiples of 16.
struct SplitSet {
    std::vector<QByteArray> volumes;
    // Expected bytes by entry name, in the form the reader reports as the key, backslash included.
    std::map<QString, QByteArray> content;

    explicit SplitSet(const RarBuildOptions& options = {})
    {
        RarBuildEntry split = storedEntry("dir\\split.bin", bytesOf(70001, 1));
        split.cipher = RarCipher::Aes;
        split.password = kPassword;
        split.salt = std::array<std::uint8_t, 8>{9, 8, 7, 6, 5, 4, 3, 2};
        // Three cuts make four parts. 1000 is 62 * 16 + 8, so a cipher block has 8 bytes at the
        // end of volume 1 and 8 at the start of volume 2; decryption has to run on across the
        // join.
        split.splitAt = {1000, 30007, 50001};
        RarBuildEntry plain = storedEntry("plain.bin", bytesOf(2000, 2));
        // One more cut, giving 700 and 1300 bytes. Four cuts in all produce the five volumes.
        plain.splitAt = {700};
        const std::vector<RarBuildEntry> entries{storedEntry("first.txt", "first"), split,
                                                 storedEntry("mid.txt", "middle"), plain,
                                                 storedEntry("tail.txt", "tail")};
        for (const RarBuildEntry& e : entries) {
            content[QString::fromLatin1(e.name)] = e.data;
        }
        volumes = testsupport::buildRarVolumes(entries, options);
    }

    std::vector<QByteArray> pick(std::initializer_list<int> order) const
    {
        std::vector<QByteArray> picked;
        for (int v : order) {
            picked.push_back(volumes.at(static_cast<std::size_t>(v - 1)));
        }
        return picked;
    }
};

// Every listed entry ends up in one of the two maps. An entry in neither was not listed by the
// reader.
struct Outcome {
    std::map<QString, QByteArray> written;
    std::map<QString, std::string> failed;
};

// Tries each entry even after another has failed, which is how the tests see that damage stays
// confined. Exceptions other than formats::Error are not caught here.
Outcome writeAll(const std::vector<QByteArray>& volumes)
{
    rartest::OpenedRar opened = openRar(volumes, kPassword);
    Outcome outcome;
    for (const formats::Entry& entry : opened->entries()) {
        EXPECT_EQ(outcome.written.count(entry.key) + outcome.failed.count(entry.key), 0u)
            << entry.key.toStdString() << " listed twice";
        try {
            // In C++17 the right side of an assignment is evaluated first, so a throw leaves no
            // empty item in written and the key appears in failed alone.
            outcome.written[entry.key] = writeToBuffer(*opened.archive, entry);
        } catch (const formats::Error& e) {
            outcome.failed[entry.key] = e.what();
        }
    }
    return outcome;
}

TEST(Volumes, SetInOrderGivesEveryEntryOnce)
{
    const SplitSet set;
    ASSERT_EQ(set.volumes.size(), 5u);
    rartest::OpenedRar opened = openRar(set.volumes, kPassword);
    EXPECT_TRUE(opened->isVolume());
    QStringList keys;
    for (const formats::Entry& entry : opened->entries()) {
        keys << entry.key;
    }
    // A split entry is listed once, where its first part stands, and not again for each volume it
    // runs through.
    EXPECT_EQ(keys, QStringList({"first.txt", "dir\\split.bin", "mid.txt", "plain.bin", "tail.txt"}));
    // The size is that of the whole file, not of the part in the first volume.
    EXPECT_EQ(opened->entries()[1].size, 70001);
    const Outcome outcome = writeAll(set.volumes);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_EQ(outcome.written, set.content);
}

struct OrderCase {
    const char* label;
    std::vector<int> order;
    // These are still listed, because at least one of their parts is present, but writing them
    // must throw.
    std::vector<const char*> failing;  // entries that must fail
    std::vector<const char*> absent;   // entries the given volumes do not hold
    bool withVolumeNumbers = true;
};

// Names the row in test listings (the default prints raw bytes).
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.label;
}

class VolumeOrder : public ::testing::TestWithParam<OrderCase> {};

// Goes through all five entries of the set, so those named in neither list are checked as well:
// they must be written with their exact content.
TEST_P(VolumeOrder, FailsOnlyTheAffectedEntries)
{
    const OrderCase& c = GetParam();
    RarBuildOptions options;
    options.volumeNumbers = c.withVolumeNumbers;
    // Built anew for each case, since the volume number option changes the archives themselves.
    const SplitSet set(options);
    std::vector<QByteArray> volumes;
    for (int v : c.order) {
        volumes.push_back(set.volumes.at(static_cast<std::size_t>(v - 1)));
    }
    const Outcome outcome = writeAll(volumes);
    for (const auto& [key, data] : set.content) {
        SCOPED_TRACE(key.toStdString());
        const bool failing = std::find(c.failing.begin(), c.failing.end(), key) != c.failing.end();
        const bool absent = std::find(c.absent.begin(), c.absent.end(), key) != c.absent.end();
        if (absent) {
            EXPECT_EQ(outcome.written.count(key) + outcome.failed.count(key), 0u);
        } else if (failing) {
            // An assertion that ends the test here, because the at() below would throw for a
            // missing key.
            ASSERT_EQ(outcome.failed.count(key), 1u) << "written although its volumes do not line up";
            const std::string& message = outcome.failed.at(key);
            // Any of the three will do: a break may show from the order of the volumes, from a
            // missing one, or not until the checksum.
            EXPECT_TRUE(message.find("out of order") != std::string::npos
                        || message.find("not given") != std::string::npos
                        || message.find("CRC error") != std::string::npos)
                << message;
        } else {
            ASSERT_EQ(outcome.written.count(key), 1u) << (outcome.failed.count(key) ? outcome.failed.at(key) : "");
            EXPECT_EQ(outcome.written.at(key), data);
        }
    }
}

// Swapping volumes 2 and 3 hurts split.bin alone, as plain.bin still finds volumes 4 and 5 side by
// side. With volume 5 moved to the front, split.bin has its run 1 to 4 intact and tail.txt is
// whole, so plain.bin is the one to fail. Without volume 5, plain.bin is listed from its first
// part but cannot be finished, while tail.txt is not listed at all.
INSTANTIATE_TEST_SUITE_P(
    Sets, VolumeOrder,
    ::testing::Values(
        OrderCase{"swapped_middle", {1, 3, 2, 4, 5}, {"dir\\split.bin"}, {}},
        OrderCase{"reversed", {5, 4, 3, 2, 1}, {"dir\\split.bin", "plain.bin"}, {}},
        OrderCase{"missing_middle", {1, 2, 4, 5}, {"dir\\split.bin"}, {}},
        OrderCase{"missing_last", {1, 2, 3, 4}, {"plain.bin"}, {"tail.txt"}},
        OrderCase{"missing_first", {2, 3, 4, 5}, {"dir\\split.bin"}, {"first.txt"}},
        OrderCase{"first_volume_alone", {1}, {"dir\\split.bin"}, {"mid.txt", "plain.bin", "tail.txt"}},
        OrderCase{"last_volume_first", {5, 1, 2, 3, 4}, {"plain.bin"}, {}},
        // Without volume numbers the parts join by name; their order shows
        // only in the CRC of the whole file.
        OrderCase{"swapped_without_numbers", {1, 3, 2, 4, 5}, {"dir\\split.bin"}, {}, false},
        OrderCase{"missing_without_numbers", {1, 2, 4, 5}, {"dir\\split.bin"}, {}, false}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.label); });

TEST(Volumes, DamagedInnerPartIsNamed)
{
    SplitSet set;
    // One byte of the plain entry's first part (volume 4, near its end).
    QByteArray& v4 = set.volumes[3];
    // XOR with a nonzero value is certain to change the byte, whatever it was. The expected
    // content was stored separately and stays intact.
    v4[v4.size() - 30] = static_cast<char>(v4[v4.size() - 30] ^ 0x20);
    const Outcome outcome = writeAll(set.volumes);
    ASSERT_EQ(outcome.failed.count("plain.bin"), 1u);
    // The message has to point at the volume, counted from 1, so a failure of the whole file
    // without its place is not enough.
    EXPECT_NE(outcome.failed.at("plain.bin").find("volume 4"), std::string::npos) << outcome.failed.at("plain.bin");
    // The last part of split.bin lies in the same volume and must not suffer from the damage.
    EXPECT_EQ(outcome.written.at("dir\\split.bin"), set.content.at("dir\\split.bin"));
}

TEST(Volumes, WrongPasswordFailsTheSplitEntryWithACrcError)
{
    const SplitSet set;
    // Opening and listing must succeed even with the wrong password; the error is expected when
    // the entry is written.
    rartest::OpenedRar opened = openRar(set.volumes, QStringLiteral("nope"));
    try {
        writeToBuffer(*opened.archive, opened->entries()[1]);
        FAIL() << "written with a wrong password";
    } catch (const formats::Error& e) {
        EXPECT_NE(std::string(e.what()).find("CRC error"), std::string::npos) << e.what();
    }
}

TEST(Volumes, SingleArchiveIsNoVolume)
{
    rartest::OpenedRar opened = openRar(testsupport::buildRar({storedEntry("a", "b")}));
    EXPECT_FALSE(opened->isVolume());
    // Same single archive, now with the flag set: isVolume() follows the flag and not the number
    // of files given.
    RarBuildOptions flagged;
    flagged.volumeFlag = true;
    EXPECT_TRUE(openRar(testsupport::buildRar({storedEntry("a", "b")}, flagged))->isVolume());
}

} // namespace
