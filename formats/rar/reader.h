#pragma once

// The RAR reader behind rar::open(), with the choice of decompressors left
// open so that tests can put their own behind it.

#include "formats/archive.h"
#include "formats/rar/decoder.h"

#include <functional>
#include <memory>
#include <vector>

namespace formats::rar {

using DecoderFactory = std::function<std::unique_ptr<Decoder>(int unpackVersion, std::size_t windowSize)>;

// As rar::open(), with decoders made by factory instead of makeDecoder.
std::unique_ptr<Archive> openWithDecoders(const std::vector<storage::InputStream*>& volumes,
                                          const OpenOptions& options, DecoderFactory factory);

} // namespace formats::rar
