#include "formats/rar/decoder.h"

#include "formats/error.h"
#include "formats/rar/unpack15.h"
#include "formats/rar/unpack20.h"
#include "formats/rar/unpack29.h"

#include <string>

namespace formats::rar {

std::unique_ptr<Decoder> makeDecoder(int unpackVersion, std::size_t windowSize)
{
    switch (unpackVersion) {
    case 15:
        return makeUnpack15(windowSize);
    case 20:
    case 26:
        return makeUnpack20(windowSize);
    case 29:
    case 36:
        return makeUnpack29(windowSize);
    default:
        throw Error("unsupported compression version " + std::to_string(unpackVersion));
    }
}

} // namespace formats::rar
