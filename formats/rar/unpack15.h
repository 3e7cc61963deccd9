#pragma once

#include "formats/rar/decoder.h"

namespace formats::rar {

// The decompressor for RAR 1.5's adaptive scheme.
std::unique_ptr<Decoder> makeUnpack15(std::size_t windowSize);

} // namespace formats::rar
