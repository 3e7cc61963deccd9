#include "formats/zip/decompressors.h"

#include "formats/error.h"

namespace formats::zip {

std::unique_ptr<ByteSource> makeInflater(ByteSource& /*in*/)
{
    throw Error("Deflate is not decoded here yet");
}

} // namespace formats::zip
