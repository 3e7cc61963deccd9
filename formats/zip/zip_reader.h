#pragma once

#include "formats/archive.h"

#include <memory>

namespace formats::zip {

// Archives with encrypted entries (PKWARE and WinZip-AES) are read here.
inline constexpr bool kDecryptsYet = true;
// Archives with entries in methods other than Stored and Deflate stay with
// libarchive until our Deflate64, BZip2, LZMA, XZ and Zstandard decoders are
// built; then this becomes true.
inline constexpr bool kDecodesAllMethodsYet = false;

// Our own ZIP reader. Returns nullptr where it does not read the archive (an
// entry in a method it does not decode, strong encryption, a directory it
// cannot parse), so that the caller reads the whole archive through libarchive
// as before: one archive never takes two paths.
std::unique_ptr<Archive> openZip(storage::InputStream& stream, const OpenOptions& options);

} // namespace formats::zip
