// The compressed entries of the shared RAR 1.5 and 2.0 samples, decoded and
// compared with their recorded answers.

#include "generated_streams.h"
#include "old_decoder_io.h"

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "tests/support/rar_raw.h"
#include "tests/support/tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>

namespace {

using unpackold::BufferInput;
using unpackold::crcHex;
using unpackold::DigestOutput;

// Two routes lead from a sample to the decoder. The answer test reads a JSON file for the volume
// list and expected values, joins the parts of split entries, and decodes every file entry in
// three input piece sizes, keeping one decoder alive across solid entries. The damage test opens
// single archives directly and gives each cut or flipped copy a decoder of its own, so that no
// failure affects the next try. Both skip when the fixtures folder is missing.
struct Joined {
    testsupport::RawRarEntry entry;
    QByteArray packed; // every volume's part, in order
};

// Entries of a volume set in order, a split entry's parts joined.
std::vector<Joined> joinVolumes(const QString& rarDir, const QJsonArray& files)
{
    std::vector<Joined> joined;
    for (const auto& file : files) {
        const auto archive = testsupport::readRawRarFile(rarDir + "/" + file.toString());
        for (const auto& e : archive.entries) {
            const bool continued = (e.flags & 0x0001) != 0;
            // The name must match as well: a continuation whose first part is not in the list
            // becomes an entry of its own instead of being appended to another file.
            if (continued && !joined.empty() && joined.back().entry.name == e.name) {
                // Only data and CRC are updated; all other fields, the unpacked size among them,
                // stay those of the first part.
                joined.back().packed += e.packed;
                joined.back().entry.crc32 = e.crc32; // the last part's is the file's
                continue;
            }
            joined.push_back({e, e.packed});
        }
    }
    return joined;
}

class FixtureSamples : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureSamples, EntriesMatchTheRecordedAnswers)
{
    const QString root = testsupport::fixturesDir();
    if (root.isEmpty()) {
        GTEST_SKIP() << "the shared fixtures folder is missing";
    }
    const QString rarDir = root + "/rar";
    QFile answerFile(rarDir + "/expected/" + QString::fromLatin1(GetParam()) + ".json");
    if (!answerFile.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "sample " << GetParam() << " is missing";
    }
    const QJsonObject answer = QJsonDocument::fromJson(answerFile.readAll()).object();
    std::map<QString, QJsonObject> expected;
    for (const auto& e : answer["entries"].toArray()) {
        expected[e.toObject()["path"].toString()] = e.toObject();
    }
    const std::vector<Joined> entries = joinVolumes(rarDir, answer["files"].toArray());
    ASSERT_FALSE(entries.empty());

    // Whole buffers, single bytes and odd pieces: the bit reader refills
    // wherever the input happens to end.
    for (const std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(chunk == SIZE_MAX ? std::string("whole input") : "input pieces of " + std::to_string(chunk));
        // Declared inside the chunk loop, so each piece size starts without solid state from the
        // previous pass.
        std::unique_ptr<formats::rar::Decoder> decoder;
        int decoderVersion = 0;
        for (const auto& [e, packed] : entries) {
            if (e.isDirectory) {
                continue;
            }
            // The answers use forward slashes: an archive name dir\a.txt is looked up as
            // dir/a.txt.
            const QString path = QString(e.name).replace('\\', '/');
            SCOPED_TRACE(path.toStdString());
            // Must come before the lookup: operator[] on a map would insert an empty object for an
            // unknown path, and the checks would then compare with defaults.
            ASSERT_EQ(expected.count(path), 1u);
            const QJsonObject& want = expected[path];

            DigestOutput out;
            if (e.method == 0x30) {
                // Stored: nothing to decode, but it proves the volumes were
                // joined as the reader must join them.
                out.write(reinterpret_cast<const std::uint8_t*>(packed.constData()),
                          static_cast<std::size_t>(packed.size()));
            } else {
                // A solid entry needs the window and tables of the one before, so the decoder is
                // kept for it. A non-solid entry or a change of unpack version gets a new one: a
                // version 20 entry followed by a solid version 20 entry shares a decoder, but a
                // solid version 15 entry after them does not.
                if (!decoder || !e.isSolid || decoderVersion != e.unpackVersion) {
                    decoder = formats::rar::makeDecoder(e.unpackVersion, e.windowSize);
                    decoderVersion = e.unpackVersion;
                }
                BufferInput in(packed, chunk);
                try {
                    decoder->decode(in, e.unpackedSize, out, e.isSolid);
                } catch (const formats::Error& error) {
                    // FAIL returns from the whole test, so later entries and piece sizes are not
                    // tried after a decoder error.
                    FAIL() << "decoder failed: " << error.what();
                }
            }
            EXPECT_EQ(out.size(), static_cast<std::uint64_t>(want["size"].toInteger()));
            // The CRC is held against two sources, the archive's own header and the answer file,
            // so a wrongly read header shows up as well.
            EXPECT_EQ(out.crc32(), e.crc32);
            EXPECT_EQ(crcHex(out.crc32()), want["crc32"].toString());
            EXPECT_EQ(out.sha256(), want["sha256"].toString());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OldSamples, FixtureSamples,
                         ::testing::Values("la-rar2-v20", "rf-rar15-comment", "rf-rar15-comment-lock",
                                           "rf-rar202-comment-nopsw", "rf-rar2-unix-owner", "rf-old-vols"),
                         [](const auto& info) {
                             // GoogleTest rejects hyphens in parameter names, so rf-old-vols is
                             // listed as rf_old_vols.
                             std::string name = info.param;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

// The samples' compressed entries, cut short and with single bits flipped.
TEST(FixtureSamplesDamaged, FailOrKeepToTheDeclaredSize)
{
    const QString root = testsupport::fixturesDir();
    if (root.isEmpty()) {
        GTEST_SKIP() << "the shared fixtures folder is missing";
    }
    // Counts the entries really tried, so that a run without any sample ends as skipped and not as
    // passed.
    int entries = 0;
    for (const char* file : {"old/test_read_format_rar2_v20.rar", "old/rar2-unix-owner.rar", "old/rar15-comment.rar"}) {
        const QString path = root + "/rar/" + QString::fromLatin1(file);
        if (!QFile::exists(path)) {
            continue;
        }
        for (const auto& e : testsupport::readRawRarFile(path).entries) {
            if (e.isDirectory || e.method == 0x30) {
                continue;
            }
            SCOPED_TRACE(std::string(file) + ": " + e.name.toStdString());
            ++entries;
            // A new decoder per call: an attempt that threw halfway must not influence the next
            // one.
            const auto decoder = [&] { return formats::rar::makeDecoder(e.unpackVersion, e.windowSize); };
            // About sixteen cuts, spread evenly: 1600 packed bytes give 0, 100, 200 up to 1500.
            // Under 16 bytes the division gives 0, and without the lower bound of 1 the loop would
            // never advance. The full length is never reached.
            for (qsizetype cut = 0; cut < e.packed.size(); cut += std::max<qsizetype>(1, e.packed.size() / 16)) {
                const auto result = unpackold::decodeEntry(*decoder(), e.packed.left(cut), e.unpackedSize, false);
                // Reaching the declared size is accepted only with a wrong CRC; cut data that
                // decodes to the right answer counts as a failure.
                EXPECT_TRUE(result.threw || (result.size == e.unpackedSize && result.crc32 != e.crc32))
                    << "cut at " << cut;
            }
            // Unlike the cuts, this visits every byte and decodes three times for each, so 1000
            // packed bytes cost 3000 decodes. Larger samples in the list above lengthen the run
            // accordingly.
            for (qsizetype at = 0; at < e.packed.size(); ++at) {
                for (const int bit : {0, 3, 7}) {
                    // Copied from the intact data each time, so exactly one bit differs.
                    QByteArray damaged = e.packed;
                    damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
                    const auto result = unpackold::decodeEntry(*decoder(), damaged, e.unpackedSize, false);
                    // The CRC is not checked here, since a flipped bit may be one that does not
                    // change the output. ASSERT ends the test at the first bad flip instead of
                    // reporting thousands.
                    ASSERT_TRUE(result.threw || result.size == e.unpackedSize) << "flip at " << at << "." << bit;
                }
            }
        }
    }
    if (entries == 0) {
        GTEST_SKIP() << "no RAR 1.5 or 2.0 sample found";
    }
}

} // namespace
