#pragma once

// Compressed streams for the library decoders' tests: made here by the same
// libraries' encoders, or taken out of an archive a real tool wrote.

#include "formats/zip/byte_source.h"
#include "memory_source.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>

namespace ziptest {

// Decodes everything through makeDecompressor, asking for `chunk` bytes a
// read; the input gives at most `inputChunk` bytes a read (0: as much as asked).
QByteArray decodeAll(std::uint16_t method, std::uint16_t flags, std::uint64_t size, const QByteArray& compressed,
                     std::size_t chunk = 256 * 1024, std::size_t inputChunk = 0);
// A short verdict instead of megabytes of bytes in a failure message.
testing::AssertionResult sameBytes(const QByteArray& got, const QByteArray& want);

QByteArray bzip2Compress(const QByteArray& data);
// The ZIP LZMA header and raw LZMA, ending with the end marker or not.
QByteArray lzmaEntryData(const QByteArray& data, bool endMarker);
QByteArray xzCompress(const QByteArray& data);
// A frame with its checksum, as the zstd tool writes by default.
QByteArray zstdCompress(const QByteArray& data);

// The first local header of a ZIP and the compressed bytes after it, for an
// archive whose local header carries the sizes (no data descriptor).
struct LocalEntry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint64_t uncompressedSize = 0;
    QByteArray data;
};
LocalEntry firstLocalEntry(const QByteArray& zip);

} // namespace ziptest
