#pragma once

// Deflate64 streams for the decoder's tests: raw streams cut out of archives
// 7zz makes, a source over memory and the decoding loop.

#include "formats/zip/byte_source.h"
#include "memory_source.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace ziptest {

// The one entry of a ZIP archive made by 7zz: its raw stream and what the
// local header records.
struct PackedEntry {
    QByteArray stream;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Packs `content` with 7zz as Deflate64 at `level` and cuts the stream out
// (fails the current test when anything is off).
PackedEntry packDeflate64(const QByteArray& content, int level);

// How a test reads: output bytes asked per call, input bytes given per call (0: any).
struct Piecing {
    std::size_t readSize;
    std::size_t inputPiece;
};
inline void PrintTo(const Piecing& piecing, std::ostream* os)
{
    *os << "read " << piecing.readSize << ", input " << piecing.inputPiece;
}

// Decodes `stream`, reading `readSize` bytes per call from a source that
// gives at most `inputPiece` bytes per call (0: no limit).
QByteArray decodeDeflate64(const QByteArray& stream, std::size_t readSize = 1 << 20, std::size_t inputPiece = 0);

} // namespace ziptest
