// Zstandard entries in a whole archive. No tool here writes them into a ZIP,
// so the archive is built here around frames from libzstd and the zstd tool.

#include "formats/archive.h"
#include "formats/zip/zip_reader.h"
#include "library_streams.h"
#include "tests/support/tools.h"
#include "whole_archive.h"
#include "zip_test_data.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace {

constexpr std::uint16_t kZstd = 93;

struct Member {
    QByteArray name;
    QByteArray data;
    QByteArray compressed;
    bool descriptor = false;  // sizes and CRC after the data, zeros in the local header
    std::uint32_t crcFlip = 0;  // XORed into the recorded CRC

    std::uint32_t crc() const
    {
        return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()))) ^ crcFlip;
    }
};

// Unix-made records, no extras, no comment.
QByteArray buildZip(const std::vector<Member>& members)
{
    using ziptest::le;
    QByteArray zip;
    QByteArray central;
    for (const Member& m : members) {
        const std::uint16_t flags = m.descriptor ? 0x08 : 0;
        const QByteArray sizes = le(4, m.crc()) + le(4, std::uint32_t(m.compressed.size())) +
                                 le(4, std::uint32_t(m.data.size()));
        const QByteArray common = le(2, 63) + le(2, flags) + le(2, kZstd) + le(2, 0x6000) + le(2, 0x5a21);
        central += le(4, 0x02014b50) + le(2, 0x033f) + common + sizes + le(2, std::uint32_t(m.name.size())) +
                   le(2, 0) + le(2, 0) + le(2, 0) + le(2, 0) + le(4, 0100644u << 16) +
                   le(4, std::uint32_t(zip.size())) + m.name;
        zip += le(4, 0x04034b50) + common + (m.descriptor ? QByteArray(12, '\0') : sizes) +
               le(2, std::uint32_t(m.name.size())) + le(2, 0) + m.name + m.compressed;
        if (m.descriptor) {
            zip += le(4, 0x08074b50) + sizes;
        }
    }
    const auto count = std::uint32_t(members.size());
    return zip + central + le(4, 0x06054b50) + le(4, 0) + le(2, count) + le(2, count) +
           le(4, std::uint32_t(central.size())) + le(4, std::uint32_t(zip.size())) + le(2, 0);
}

std::vector<Member> members()
{
    const QByteArray text = ziptest::proseText(70 * 1024, 21);
    const QByteArray random = ziptest::randomBytes(20 * 1024, 22);
    const QByteArray first = ziptest::proseText(9000, 23);
    const QByteArray second = ziptest::proseText(7000, 24);
    const testsupport::ToolResult tool = testsupport::runTool("zstd", {"-q", "-c", "-5"}, {}, random);
    EXPECT_EQ(tool.exitCode, 0) << tool.err.toStdString();
    return {
        {"text.txt", text, ziptest::zstdCompress(text), false},
        // The tool reading a pipe writes a frame without its content size.
        {"dir/random.bin", random, tool.out, true},
        {"two-frames.txt", first + second, ziptest::zstdCompress(first) + ziptest::zstdCompress(second), false},
        {"empty.txt", {}, ziptest::zstdCompress({}), true},
    };
}

// Every entry's bytes through formats::open, nothing for a failing one.
std::vector<std::optional<QByteArray>> readAll(const QByteArray& zip)
{
    formats::MemoryInputStream probe(zip);
    EXPECT_NE(formats::zip::openZip(probe, {}), nullptr) << "our reader left the archive to libarchive";
    formats::MemoryInputStream stream(zip);
    const auto archive = formats::open(formats::Format::Zip, stream);
    std::vector<std::optional<QByteArray>> result;
    for (const formats::Entry& entry : archive->entries()) {
        result.push_back(ziptest::written(*archive, entry));
    }
    return result;
}

TEST(ZstdArchive, EveryEntryGivesItsOriginalBytes)
{
    const std::vector<Member> all = members();
    const std::vector<std::optional<QByteArray>> got = readAll(buildZip(all));
    ASSERT_EQ(got.size(), all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].name.toStdString());
        ASSERT_TRUE(got[i].has_value());
        EXPECT_TRUE(ziptest::sameBytes(*got[i], all[i].data));
    }
}

// An entry recorded as empty gives nothing whatever its CRC says (the
// reader's rule for empty entries), so only entries with data take part.
TEST(ZstdArchive, AWrongCrcFailsThatEntryOnly)
{
    for (std::size_t wrong = 0; wrong < members().size(); ++wrong) {
        std::vector<Member> all = members();
        if (all[wrong].data.isEmpty()) {
            continue;
        }
        all[wrong].crcFlip = 0x00010000;
        SCOPED_TRACE(all[wrong].name.toStdString());
        const std::vector<std::optional<QByteArray>> got = readAll(buildZip(all));
        ASSERT_EQ(got.size(), all.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(got[i].has_value(), i != wrong) << all[i].name.toStdString();
        }
    }
}

} // namespace
