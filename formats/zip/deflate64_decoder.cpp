#include "formats/zip/decompressors.h"

#include "formats/error.h"

namespace formats::zip {

std::unique_ptr<ByteSource> makeDeflate64Decoder(ByteSource& /*in*/)
{
    throw Error("Deflate64 is not decoded here yet");
}

} // namespace formats::zip
