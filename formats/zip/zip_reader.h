#pragma once

#include "formats/archive.h"

#include <memory>

namespace formats::zip {

// Archives with encrypted entries stay with libarchive until our decryption
// is built; when it is, this becomes true and they are read here.
inline constexpr bool kDecryptsYet = false;
// Likewise entries in methods other than Stored and Deflate, until our
// Deflate64, BZip2, LZMA, XZ and Zstandard decoders are built.
inline constexpr bool kDecodesAllMethodsYet = false;

// Our own ZIP reader. Returns nullptr where it does not read the archive (an
// entry in a method it does not decode, strong encryption, a directory it
// cannot parse), so that the caller reads the whole archive through libarchive
// as before: one archive never takes two paths.
std::unique_ptr<Archive> openZip(storage::InputStream& stream, const OpenOptions& options);

} // namespace formats::zip
