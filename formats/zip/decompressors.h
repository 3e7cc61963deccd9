#pragma once

// The compression methods our ZIP reader decodes, each a ByteSource over the
// entry's (decrypted) compressed bytes. A decoder ends where its stream says
// it ends: bytes left in the input after that are ignored, an input that ends
// first throws formats::Error.

#include "formats/zip/byte_source.h"

#include <cstdint>
#include <memory>

namespace formats::zip {

// Method numbers as the headers carry them.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodDeflate64 = 9;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodZstd = 93;
inline constexpr std::uint16_t kMethodXz = 95;
// WinZip-AES: the real method is in the AES extra field.
inline constexpr std::uint16_t kMethodAes = 99;

// True for the methods above other than kMethodAes.
bool isSupportedMethod(std::uint16_t method);

// The decoder for `method` over `in`, which must outlive it. `flags` are the
// entry's general-purpose flags (bit 1 tells LZMA data ends with a marker);
// `uncompressedSize` is the size the directory records (LZMA data without
// its end marker stops there). Throws formats::Error for a method
// isSupportedMethod refuses.
std::unique_ptr<ByteSource> makeDecompressor(std::uint16_t method, std::uint16_t flags, std::uint64_t uncompressedSize,
                                             ByteSource& in);

// Each decoder's own maker, called by makeDecompressor.
std::unique_ptr<ByteSource> makeInflater(ByteSource& in);          // Deflate, through ISA-L
std::unique_ptr<ByteSource> makeDeflate64Decoder(ByteSource& in);  // ours
std::unique_ptr<ByteSource> makeBzip2Decoder(ByteSource& in);      // libbz2
// liblzma, raw LZMA1 after the ZIP LZMA header
std::unique_ptr<ByteSource> makeLzmaDecoder(ByteSource& in, bool endMarker, std::uint64_t uncompressedSize);
std::unique_ptr<ByteSource> makeXzDecoder(ByteSource& in);         // liblzma
std::unique_ptr<ByteSource> makeZstdDecoder(ByteSource& in);       // libzstd

} // namespace formats::zip
