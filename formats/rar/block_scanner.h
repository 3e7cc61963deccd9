#pragma once

// The block layer of a RAR (1.5-4.x) volume: the marker, then a chain of
// blocks, each a 7-byte base header (CRC, type, flags, size), the rest of its
// header and optional data after it.

#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace formats::rar {

inline constexpr std::uint8_t kMainBlock = 0x73;
inline constexpr std::uint8_t kFileBlock = 0x74;
inline constexpr std::uint8_t kServiceBlock = 0x7A;
inline constexpr std::uint8_t kEndBlock = 0x7B;

inline constexpr std::uint16_t kLongBlock = 0x8000;

// Self-extracting stubs put the marker after their executable; we look this
// far into the stream for it.
inline constexpr std::uint64_t kMaxSfxStub = 1024 * 1024;

struct MarkerSearch {
    enum class Kind { Found, NotFound, Rar5 } kind = Kind::NotFound;
    std::uint64_t offset = 0; // of the marker
};

// Finds the first marker that a main header follows, within kMaxSfxStub
// bytes. Reports a RAR 5 marker when that comes first.
MarkerSearch findMarker(storage::InputStream& stream, std::uint64_t streamSize);

struct Block {
    std::uint64_t offset = 0; // of the header in the stream
    std::uint8_t type = 0;
    std::uint16_t flags = 0;
    std::uint16_t storedCrc = 0;
    std::vector<std::uint8_t> header; // the whole header, base included
    std::uint64_t dataOffset = 0;
    std::uint64_t dataSize = 0;
    bool dataTruncated = false; // the data runs past the end of the stream

    // CRC over the header from its type byte to length bytes from its start.
    bool crcMatches(std::size_t length) const;
    bool crcMatches() const { return crcMatches(header.size()); }
};

class BlockScanner {
public:
    BlockScanner(storage::InputStream& stream, std::uint64_t streamSize, std::uint64_t start);

    // The next block, or none at the end of the stream. A header cut off by
    // the end of the stream ends the scan with a warning, as does a block
    // whose data is cut off (that block is still returned). Throws
    // formats::Error for a header that cannot be a block header.
    std::optional<Block> next();

private:
    storage::InputStream& stream_;
    std::uint64_t size_;
    std::uint64_t pos_;
    bool done_ = false;
};

} // namespace formats::rar
