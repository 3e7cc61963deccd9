/*
 * Makes the compressed input for the decoder tests and runs the decoders over it. The compress
 * functions each reserve a worst-case buffer, encode in a single call and cut the buffer to the
 * length the library reports; firstLocalEntry takes the same kind of data out of a finished
 * archive. decodeAll then pulls such data through a decoder, and sameBytes judges the result.
 * Library errors are recorded as test failures, not thrown.
 */
#include "library_streams.h"

#include "formats/zip/decompressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ziptest {

QByteArray decodeAll(std::uint16_t method, std::uint16_t flags, std::uint64_t size, const QByteArray& compressed,
                     std::size_t chunk, std::size_t inputChunk)
{
    MemorySource in(compressed, inputChunk);
    const std::unique_ptr<formats::zip::ByteSource> decoder = formats::zip::makeDecompressor(method, flags, size, in);
    QByteArray out;
    QByteArray buffer(qsizetype(chunk), Qt::Uninitialized);
    while (const std::size_t got = decoder->read(reinterpret_cast<unsigned char*>(buffer.data()), chunk)) {
        EXPECT_LE(got, chunk);
        out.append(buffer.constData(), qsizetype(got));
    }
    // A read of 0 ended the loop; a second one must give 0 too, so that a caller may ask again
    // after the end.
    EXPECT_EQ(decoder->read(reinterpret_cast<unsigned char*>(buffer.data()), chunk), 0u) << "the end is not final";
    return out;
}

testing::AssertionResult sameBytes(const QByteArray& got, const QByteArray& want)
{
    if (got == want) {
        return testing::AssertionSuccess();
    }
    // When one array is a prefix of the other, this stops at the shorter length: "abc" against
    // "abcd" reports 3.
    qsizetype first = 0;
    while (first < got.size() && first < want.size() && got[first] == want[first]) {
        ++first;
    }
    return testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << first;
}

QByteArray bzip2Compress(const QByteArray& data)
{
    // One percent plus 600 bytes over the input is the room libbz2 asks for to be sure that the
    // output fits, also for empty or random data.
    QByteArray out(data.size() + data.size() / 100 + 600, Qt::Uninitialized);
    // Goes in as the buffer's capacity and comes back as the compressed length.
    unsigned int outSize = unsigned(out.size());
    const int code = BZ2_bzBuffToBuffCompress(out.data(), &outSize, const_cast<char*>(data.constData()),
                                              unsigned(data.size()), 9, 0, 0);
    EXPECT_EQ(code, BZ_OK);
    out.truncate(outSize);
    return out;
}

QByteArray lzmaEntryData(const QByteArray& data, bool endMarker)
{
    lzma_options_lzma options;
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    // LZMA1EXT without ALLOW_EOPM writes no end marker; plain LZMA1 always does.
    options.ext_flags = 0;
    lzma_filter filters[2] = {{endMarker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                              {LZMA_VLI_UNKNOWN, nullptr}};
    QByteArray out(9 + data.size() + data.size() / 2 + 1024, Qt::Uninitialized);
    // Encoder version (any), then the size of the properties, little-endian.
    out[0] = 0x10;
    out[1] = 0x02;
    out[2] = 0x05;
    out[3] = 0x00;
    auto* bytes = reinterpret_cast<std::uint8_t*>(out.data());
    // LZMA1 properties take 5 bytes, matching the size written above, so they fill offsets 4 to 8
    // and the raw stream starts at 9.
    EXPECT_EQ(lzma_properties_encode(&filters[0], bytes + 4), LZMA_OK);
    // The encoder writes from this offset and moves it to the end of its output, so the header
    // stays in place and the final value is the whole length.
    std::size_t position = 9;
    EXPECT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.constData()),
                                     std::size_t(data.size()), bytes, &position, std::size_t(out.size())),
              LZMA_OK);
    out.truncate(qsizetype(position));
    return out;
}

QByteArray xzCompress(const QByteArray& data)
{
    QByteArray out(data.size() + data.size() / 2 + 1024, Qt::Uninitialized);
    std::size_t position = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                      reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()),
                                      reinterpret_cast<std::uint8_t*>(out.data()), &position, std::size_t(out.size())),
              LZMA_OK);
    out.truncate(qsizetype(position));
    return out;
}

QByteArray zstdCompress(const QByteArray& data)
{
    // With this much room a one-pass compression cannot run out of space.
    QByteArray out(qsizetype(ZSTD_compressBound(std::size_t(data.size()))), Qt::Uninitialized);
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    // libzstd leaves the checksum off unless asked, and without it a changed byte could decode
    // unnoticed.
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t size =
        ZSTD_compress2(context, out.data(), std::size_t(out.size()), data.constData(), std::size_t(data.size()));
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(size)) << ZSTD_getErrorName(size);
    // On failure the value is an error code, which as a length would be huge; the result is then
    // empty.
    out.truncate(ZSTD_isError(size) ? 0 : qsizetype(size));
    return out;
}

LocalEntry firstLocalEntry(const QByteArray& zip)
{
    // The cast to an unsigned byte keeps values from 0x80 up from being sign-extended and spoiling
    // the high byte.
    const auto u16 = [&](qsizetype at) { return std::uint16_t(std::uint8_t(zip[at]) | std::uint8_t(zip[at + 1]) << 8); };
    const auto u32 = [&](qsizetype at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    LocalEntry entry;
    if (zip.size() < 30 || !zip.startsWith("PK\x03\x04")) {
        ADD_FAILURE() << "no local header at the start of the archive";
        return entry;
    }
    entry.flags = u16(6);
    entry.method = u16(8);
    EXPECT_EQ(entry.flags & 0x8, 0) << "the sizes are in a data descriptor, not in the local header";
    const std::uint32_t compressedSize = u32(18);
    entry.uncompressedSize = u32(22);
    // The fixed header is 30 bytes, followed by name and extra field: a 9-byte name and no extra
    // puts the data at 39.
    const qsizetype dataStart = 30 + u16(26) + u16(28);
    EXPECT_LE(dataStart + qsizetype(compressedSize), zip.size());
    entry.data = zip.mid(dataStart, compressedSize);
    return entry;
}

} // namespace ziptest
