#pragma once

// Decryption of a ZIP entry's raw data, each a ByteSource over the bytes the
// central directory assigns to the entry. A wrong password throws
// formats::Error when the source is made ("the password does not open …" is
// the caller's message; these say what failed).

#include "formats/zip/byte_source.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace formats::zip {

// Traditional PKWARE encryption: reads the 12-byte header at once and throws
// when its last byte differs from `checkByte` (the CRC's high byte, or the
// DOS time's high byte where a data descriptor follows). `password` is the
// bytes the zipper keyed with (UTF-8 here).
std::unique_ptr<ByteSource> makePkwareDecryptor(ByteSource& raw, const QByteArray& password, std::uint8_t checkByte);

// WinZip-AES: `raw` holds `rawSize` bytes in all: salt, the two-byte password
// verifier, the ciphertext and the ten-byte authentication code. `strength`
// is 1, 2 or 3 (AES-128, -192, -256). Reads salt and verifier at once and
// throws when the verifier says the password is wrong. The read that reaches
// the end of the ciphertext (or the maker itself, for no ciphertext) reads
// the code and throws when it does not match, as does every read after; so a
// consumer that reads until 0, or only up to the recorded size, sees it.
std::unique_ptr<ByteSource> makeWinZipAesDecryptor(ByteSource& raw, std::uint64_t rawSize, const QByteArray& password,
                                                   int strength);

} // namespace formats::zip
