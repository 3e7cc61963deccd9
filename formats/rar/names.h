#pragma once

// File names as RAR stores them: bytes in the archiver's code page, UTF-8, or
// an OEM name followed by a compact encoding of its UTF-16 form.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace formats::rar {

inline constexpr std::uint8_t kHostDos = 0;
inline constexpr std::uint8_t kHostOs2 = 1;
inline constexpr std::uint8_t kHostWindows = 2;
inline constexpr std::uint8_t kHostUnix = 3;

// The name field of a file header. With the Unicode flag: UTF-8 when the field
// has no NUL, else the encoded UTF-16 after the NUL (the OEM part when that
// decodes to nothing). Without it: CP437 from DOS, OS/2 and Windows hosts,
// UTF-8 from others when valid (CP437 when not). The result has no NUL and no
// unpaired surrogate; separators are left as stored.
QString decodeFileName(const std::vector<std::uint8_t>& field, bool unicodeFlag, std::uint8_t hostOs);

QString decodeCp437(const std::uint8_t* data, std::size_t size);

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<QString> decodeUtf8Strict(const std::uint8_t* data, std::size_t size);

// The encoded UTF-16 part: a high byte, then flag bytes of four 2-bit opcodes
// (one byte; one byte with the high byte; a UTF-16 unit; a run taken from the
// OEM name, optionally with a correction byte). Stops at the end of the data,
// at a run beyond the OEM name, or at a NUL.
QString decodeEncodedName(const std::uint8_t* oem, std::size_t oemSize, const std::uint8_t* encoded,
                          std::size_t encodedSize);

} // namespace formats::rar
