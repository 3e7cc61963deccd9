/*
 * Gets raw Deflate64 streams from 7zz and runs the decoder over them. Packing goes through a
 * temporary directory: 7zz makes a one-file ZIP there, and the fields of its local header say
 * where the stream starts and how long it is. Decoding reads from memory in pieces of the sizes a
 * test picks and joins the output.
 */
#include "deflate64_streams.h"

#include "formats/zip/decompressors.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace ziptest {

namespace {

// Goes from the highest byte down, so 50 4B 03 04 gives 0x04034B50. The cast keeps bytes from 0x80
// up from being sign-extended, and the caller makes sure the range lies inside `bytes`.
std::uint32_t le(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

} // namespace

PackedEntry packDeflate64(const QByteArray& content, int level)
{
    testsupport::TempDir dir;
    dir.write("content.bin", content);
    testsupport::mustRun("7zz", {"a", "-bd", "-tzip", "-mm=Deflate64", QString("-mx=%1").arg(level), "packed.zip",
                                 "content.bin"},
                         dir.path());
    const QByteArray zip = testsupport::readAll(dir.file("packed.zip"));
    PackedEntry entry;
    EXPECT_GE(zip.size(), 30);
    // EXPECT_GE does not leave the function, and the last header field read below ends at byte 30.
    if (zip.size() < 30) {
        return entry;
    }
    EXPECT_EQ(le(zip, 0, 4), 0x04034B50u);
    EXPECT_EQ(le(zip, 6, 2) & 0x0008, 0u) << "sizes are not in the local header";
    const std::uint32_t method = le(zip, 8, 2);
    entry.crc = le(zip, 14, 4);
    const std::uint32_t packedSize = le(zip, 18, 4);
    entry.size = le(zip, 22, 4);
    // The file name and the extra field follow the 30 fixed bytes: "content.bin" and no extra
    // field put the stream at 41.
    const qsizetype start = 30 + le(zip, 26, 2) + le(zip, 28, 2);
    EXPECT_EQ(entry.size, std::uint64_t(content.size()));
    EXPECT_LE(start + qsizetype(packedSize) + 4, zip.size());
    EXPECT_EQ(method, formats::zip::kMethodDeflate64);
    entry.stream = zip.mid(start, packedSize);
    // The recorded size must end the stream exactly where the directory begins.
    EXPECT_EQ(zip.mid(start + packedSize, 4), QByteArray("PK\x01\x02", 4));
    return entry;
}

QByteArray decodeDeflate64(const QByteArray& stream, std::size_t readSize, std::size_t inputPiece)
{
    MemorySource source(stream, inputPiece);
    auto decoder = formats::zip::makeDeflate64Decoder(source);
    QByteArray out;
    std::vector<unsigned char> buffer(readSize);
    // A read of 0 bytes is the end, so `readSize` must not be 0.
    while (std::size_t got = decoder->read(buffer.data(), buffer.size())) {
        EXPECT_LE(got, readSize);
        out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(got));
    }
    // The end stays the end.
    EXPECT_EQ(decoder->read(buffer.data(), buffer.size()), 0u);
    return out;
}

} // namespace ziptest
