#pragma once

#include "formats/rar/decoder.h"

namespace formats::rar {

// The decompressor for RAR 2.9-4.x: LZSS with Huffman tables, the standard filters and PPMd variant H blocks, unpack versions 29 and 36.
std::unique_ptr<Decoder> makeUnpack29(std::size_t windowSize);

} // namespace formats::rar
