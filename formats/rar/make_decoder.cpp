#include "formats/rar/decoder.h"

#include "formats/error.h"
#include "formats/rar/unpack15.h"
#include "formats/rar/unpack20.h"
#include "formats/rar/unpack29.h"

#include <string>

namespace formats::rar {

namespace {

constexpr std::size_t kMinWindow = 64 * 1024;
constexpr std::size_t kMaxWindow = 4 * 1024 * 1024;

} // namespace

std::unique_ptr<Decoder> makeDecoder(int unpackVersion, std::size_t windowSize)
{
    // The reader derives the window from three header bits; anything else is
    // a caller's mistake, never a reason to allocate.
    if (windowSize < kMinWindow || windowSize > kMaxWindow) {
        throw Error("invalid RAR window size " + std::to_string(windowSize));
    }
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
