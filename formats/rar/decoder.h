#pragma once

// What the RAR reader needs of a decompressor, one per unpack version.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace formats::rar {

// An entry's packed bytes, already decrypted, joined across volume parts.
// read() returns 0 only at the end of the packed data; it may return fewer
// bytes than asked. Throws formats::Error when a volume part is missing.
class PackedInput {
public:
    virtual ~PackedInput() = default;
    virtual std::size_t read(std::uint8_t* buffer, std::size_t size) = 0;
};

// Receives the unpacked bytes in order.
class UnpackedOutput {
public:
    virtual ~UnpackedOutput() = default;
    virtual void write(const std::uint8_t* data, std::size_t size) = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;

    // Decodes one entry of exactly unpackedSize bytes into out. With solid the
    // window, tables, filters and models carry over from the entry this object
    // decoded before; without it every state starts afresh. The bit reader
    // always starts at the first byte of this entry's packed data; bytes left
    // after the entry's data (AES padding) are ignored. Throws formats::Error on
    // damaged data, and stops rather than loop when the input runs out.
    virtual void decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid) = 0;
};

// Window size from the file header: 64 KiB << ((flags & 0x00E0) >> 5), at most
// 4 MiB. Throws formats::Error("unsupported compression version N") for an
// unpack version without a decoder.
std::unique_ptr<Decoder> makeDecoder(int unpackVersion, std::size_t windowSize);

} // namespace formats::rar
