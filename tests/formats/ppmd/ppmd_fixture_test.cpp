// Real RAR 2.9 entries whose packed data is PPMd only, unpacked by a minimal
// PPMd block reader (the LZSS decoder owns this in the product) and checked
// against the expected output.

#include "formats/rar/ppmd_h.h"
#include "tests/support/rar_raw.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

class PackedInput : public formats::rar::ByteInput {
public:
    // Keeps a reference and no copy, so the byte array must outlive this object.
    explicit PackedInput(const QByteArray& data)
        : data_(data)
    {
    }
    // The cast to an unsigned byte keeps 0xFF as 255; a signed char would give -1, which means the
    // end of the data.
    int getByte() override { return pos_ < data_.size() ? static_cast<std::uint8_t>(data_[pos_++]) : -1; }

private:
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

// The state a solid archive carries from entry to entry.
struct PpmOnlyState {
    formats::rar::PpmdModelH model;
    // It is never trimmed within a solid run, so a copy may reach back to the first byte of the
    // first entry.
    QByteArray window; // all output so far
    int escape = 2;
};

// NeedsLzss is not an error of the data: the stream goes on with something this small reader does
// not handle, an LZSS block or a filter.
enum class Outcome { Done, NeedsLzss, Damaged };

// Starts a PPMd block: the flags byte (0x80 PPMd, 0x20 reset with the memory
// size byte, 0x40 a new escape byte, order in the low bits), then the coder.
Outcome beginBlock(PpmOnlyState& st, PackedInput& in)
{
    const int flags = in.getByte();
    if (flags < 0)
        return Outcome::Damaged;
    if ((flags & 0x80) == 0)
        return Outcome::NeedsLzss;
    int maxMb = 0;
    if (flags & 0x20) {
        // The size byte comes before the escape byte in the stream, so it is read here although
        // the model is restarted further down, after both.
        maxMb = in.getByte();
        if (maxMb < 0)
            return Outcome::Damaged;
    }
    if (flags & 0x40)
        st.escape = in.getByte();
    if (flags & 0x20) {
        // The five low bits give 1 to 32, and from 17 on each step counts three: 0x0F gives order
        // 16, 0x10 gives 19 and 0x1F gives 64.
        int order = (flags & 0x1F) + 1;
        if (order > 16)
            order = 16 + (order - 16) * 3;
        // The byte holds the size in MiB less one, so 0 stands for 1 MiB and 255 for 256 MiB.
        st.model.restart(order, static_cast<std::size_t>(maxMb + 1) << 20);
    } else if (!st.model.ready()) {
        // A block without the reset flag continues the earlier model, so there has to be one that
        // has not failed.
        return Outcome::Damaged;
    }
    // Comes after all header bytes have been read, because the range coder starts at the next
    // byte.
    st.model.initDecoder(in);
    return Outcome::Done;
}

// Decodes up to the end-of-file code (escape, 2), which the model sees too:
// a solid archive's next entry continues from there. Stops early at limit.
Outcome unpackPpmOnly(PpmOnlyState& st, const QByteArray& packed, std::uint64_t limit)
{
    PackedInput in(packed);
    Outcome o = beginBlock(st, in);
    if (o != Outcome::Done)
        return o;
    // The window may already hold earlier entries of a solid archive, so output is counted from
    // here.
    const auto start = static_cast<std::uint64_t>(st.window.size());
    auto produced = [&] { return static_cast<std::uint64_t>(st.window.size()) - start; };
    auto copy = [&](qsizetype length, qsizetype distance) {
        if (distance > st.window.size())
            return false;
        // Goes byte by byte because source and target may overlap: with distance 1 each new byte
        // is the source of the next, which repeats the last byte length times.
        for (qsizetype i = 0; i < length; ++i)
            st.window.append(st.window[st.window.size() - distance]);
        return true;
    };
    // The limit is tested between symbols, so a copy of up to 287 bytes can run past it.
    while (produced() < limit) {
        const int c = st.model.decodeSymbol(in);
        if (c < 0)
            return Outcome::Damaged;
        if (c != st.escape) {
            st.window.append(static_cast<char>(c));
            continue;
        }
        // The symbol after the escape selects the action. It is decoded with the same model and so
        // changes the model's state too.
        const int code = st.model.decodeSymbol(in);
        if (code < 0)
            return Outcome::Damaged;
        if (code == 0) { // end of this block; the next one follows byte aligned
            o = beginBlock(st, in);
            if (o != Outcome::Done)
                return o;
        } else if (code == 2) {
            break;
        } else if (code == 3) {
            return Outcome::NeedsLzss; // filter code
        } else if (code == 4) {
            int v[4];
            for (int& x : v)
                if ((x = st.model.decodeSymbol(in)) < 0)
                    return Outcome::Damaged;
            // Three distance bytes, highest first, then the length: 0, 1, 0, 5 copies 37 bytes
            // from 258 bytes back.
            if (!copy(v[3] + 32, ((v[0] << 16) | (v[1] << 8) | v[2]) + 2))
                return Outcome::Damaged;
        } else if (code == 5) {
            const int length = st.model.decodeSymbol(in);
            // A run of the last byte, 4 to 259 long. It fails while the window is still empty.
            if (length < 0 || !copy(length + 4, 1))
                return Outcome::Damaged;
        } else {
            // With a code other than 0, 2, 3, 4 and 5, the escape byte itself is the output.
            st.window.append(static_cast<char>(st.escape));
        }
    }
    return Outcome::Done;
}

QJsonObject expected(const QString& id)
{
    // Text that does not parse as JSON gives an empty object.
    return QJsonDocument::fromJson(testsupport::readAll(testsupport::fixturesDir() + "/rar/expected/" + id + ".json"))
        .object();
}

struct FixtureCase {
    const char* id;
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.id;
}

class PpmdFixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(PpmdFixture, PpmdOnlyEntriesMatchTheirChecksums)
{
    if (testsupport::fixturesDir().isEmpty())
        GTEST_SKIP() << "RAR fixtures not available";
    const QJsonObject answer = expected(GetParam().id);
    const QString file = testsupport::fixturesDir() + "/rar/" + answer["files"].toArray().first().toString();
    const testsupport::RawRarArchive archive = testsupport::readRawRarFile(file);

    PpmOnlyState state;
    int checked = 0;
    const QJsonArray entries = answer["entries"].toArray();
    for (const testsupport::RawRarEntry& entry : archive.entries) {
        if (entry.isDirectory || entry.method == 0x30)
            continue;
        QString path = entry.name;
        // Entry names may have backslashes, while the paths they are compared with are written
        // with slashes.
        path.replace('\\', '/');
        std::optional<QJsonObject> want;
        for (const auto& e : entries)
            if (e.toObject()["path"].toString() == path)
                want = e.toObject();
        ASSERT_TRUE(want.has_value()) << path.toStdString();

        if (!entry.isSolid)
            state.window.clear();
        const qsizetype start = state.window.size();
        // The one extra byte keeps the loop running after the last byte of output, so the end code
        // is decoded too. With the exact size the model would miss those two symbols, and the next
        // solid entry would go wrong. An entry that is too long also shows up in the size check.
        const Outcome o = unpackPpmOnly(state, entry.packed, entry.unpackedSize + 1);
        ASSERT_EQ(o, Outcome::Done) << path.toStdString();
        ASSERT_EQ(static_cast<std::uint64_t>(state.window.size() - start), entry.unpackedSize) << path.toStdString();
        EXPECT_EQ(testsupport::sha256Hex(state.window.mid(start)), (*want)["sha256"].toString())
            << path.toStdString();
        ++checked;
    }
    // Without this, an archive whose entries were all skipped would pass.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Rar29, PpmdFixture,
                         testing::Values(FixtureCase{"la-compress-best"}, FixtureCase{"la-rar4-solid"},
                                         FixtureCase{"rf-unicode"}),
                         [](const testing::TestParamInfo<FixtureCase>& info) {
                             // The ids contain dashes, which GoogleTest does not allow in test
                             // names.
                             std::string name = info.param.id;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// The 241 MB entry switches between PPMd and LZSS; its first PPMd block alone
// must give plausible text.
TEST(PpmdFixtureSmoke, FirstBlockOfTheLargePpmdLzssEntryIsText)
{
    if (testsupport::fixturesDir().isEmpty())
        GTEST_SKIP() << "RAR fixtures not available";
    const testsupport::RawRarArchive archive = testsupport::readRawRarFile(
        testsupport::fixturesDir() + "/rar/plain/test_read_format_rar_ppmd_lzss_conversion.rar");
    ASSERT_EQ(archive.entries.size(), 1u);
    PpmOnlyState state;
    const Outcome o = unpackPpmOnly(state, archive.entries[0].packed, 1 << 20);
    // Both other outcomes are fine: Done when the 1 MiB limit is reached first, NeedsLzss when the
    // stream switches before that.
    ASSERT_NE(o, Outcome::Damaged);
    ASSERT_GT(state.window.size(), 4096);
    qsizetype printable = 0;
    for (char c : state.window)
        printable += (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
    // Allows less than one byte in a hundred outside printable ASCII and line or tab characters; a
    // model that went astray would soon give more.
    EXPECT_GT(printable, state.window.size() * 99 / 100) << state.window.left(200).toStdString();
}

} // namespace
