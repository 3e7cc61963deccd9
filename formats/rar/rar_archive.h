#pragma once

#include "formats/archive.h"

// RAR before version 5, on our own reader: the container, volume sets,
// decryption and integrity checks; the decompressors are behind makeDecoder().
namespace formats::rar {

// True when the stream holds a RAR 1.5-4.x marker followed by a main header,
// at its start or after a self-extracting stub of up to 1 MiB. Reads from the
// start of the stream whatever its position. Never throws for "not RAR";
// storage errors pass.
bool isRar(storage::InputStream& stream);

// One archive over the volumes in exactly the given order (one stream for a
// single archive); every stream is read from its start. Throws formats::Error
// when a stream is no RAR 1.5-4.x archive (RAR 5 included), when its headers
// are encrypted, or when a header is damaged beyond what old archivers are
// known to write (then a warning is logged and reading goes on). A file split
// across volumes is one entry; when its parts do not line up in the given
// order it is still listed and writing it throws.
//
// Passwords: AES entries take the text as UTF-16LE, RAR 1.5/2.0 entries as
// UTF-8 bytes, at most 127 units either way. No password makes every
// encrypted entry fail; an empty text is a password like any other. A wrong
// password shows as a CRC error, the only check the format has.
std::unique_ptr<Archive> open(const std::vector<storage::InputStream*>& volumes, const OpenOptions& options);

} // namespace formats::rar
