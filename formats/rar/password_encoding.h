#pragma once

// How a password given as text becomes the bytes each cipher takes.

#include "formats/rar/secret_bytes.h"

#include <QString>

namespace formats::rar {

// RAR keeps at most this many password characters (UTF-16 units for AES, bytes
// for the old ciphers); longer input is cut, as the archiver cut it.
inline constexpr qsizetype kMaxPasswordLength = 127;

// AES (unpack 2.9+): UTF-16LE code units, characters outside the BMP as
// surrogate pairs.
SecretBytes passwordUtf16le(const QString& password);

// RAR 1.5 and 2.0 ciphers: 8-bit bytes. We use the UTF-8 form, which is what
// the archiver on Linux produced and equals every code page for ASCII. Ends at
// a NUL, as the archiver's C string did.
SecretBytes passwordLegacyBytes(const QString& password);

} // namespace formats::rar
