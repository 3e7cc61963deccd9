#pragma once

#include "formats/rar/decoder.h"

namespace formats::rar {

// The decompressor for RAR 2.0 LZ with its multimedia (audio) channels, unpack versions 20 and 26.
std::unique_ptr<Decoder> makeUnpack20(std::size_t windowSize);

} // namespace formats::rar
