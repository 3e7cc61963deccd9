/*
 * Each maker throws formats::Error before touching its input, so the failure comes when a decoder
 * is requested and not during a later read.
 */
#include "formats/zip/decompressors.h"

#include "formats/error.h"

namespace formats::zip {

std::unique_ptr<ByteSource> makeBzip2Decoder(ByteSource& /*in*/)
{
    throw Error("BZip2 is not decoded here yet");
}

std::unique_ptr<ByteSource> makeLzmaDecoder(ByteSource& /*in*/, bool /*endMarker*/, std::uint64_t /*uncompressedSize*/)
{
    throw Error("LZMA is not decoded here yet");
}

std::unique_ptr<ByteSource> makeXzDecoder(ByteSource& /*in*/)
{
    throw Error("XZ is not decoded here yet");
}

std::unique_ptr<ByteSource> makeZstdDecoder(ByteSource& /*in*/)
{
    throw Error("Zstandard is not decoded here yet");
}

} // namespace formats::zip
