#pragma once

#include "formats/archive.h"

// ZIP, 7z, TAR and GZip over libarchive.
namespace formats::libarchive {

bool isFormat(Format format, storage::InputStream& stream);
std::unique_ptr<Archive> open(Format format, storage::InputStream& stream, const OpenOptions& options);

} // namespace formats::libarchive
