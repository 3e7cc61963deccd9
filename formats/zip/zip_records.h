#pragma once

// Byte layouts of the ZIP records the writer emits: local header, data
// descriptor, central directory header and the end records. Every function
// appends little-endian bytes to a buffer and decides nothing about when a
// record is needed beyond what its arguments say.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace formats::zip {

using Bytes = std::vector<unsigned char>;

// Sizes and offsets at or above this do not fit a 32-bit field: the field
// holds the marker 0xFFFFFFFF and the value moves into a Zip64 extra.
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
inline constexpr std::uint64_t kMax16 = 0xFFFFu;

// The signatures that open each record.
inline constexpr std::uint32_t kLocalSignature = 0x04034b50;
inline constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
inline constexpr std::uint32_t kCentralSignature = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;

// Fixed parts of the records, before their names, extras and comments.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;

// Extra fields either side reads.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint16_t kTimestampExtraId = 0x5455;
inline constexpr std::uint16_t kUnicodePathExtraId = 0x7075;
inline constexpr std::uint16_t kAesExtraId = 0x9901;

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kFlagMaskedDirectory = 0x2000;

// The moment an entry is written, in both forms the headers carry.
struct EntryTime {
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    bool hasUnixTime = false;  // false when the moment does not fit 32 bits
    std::int32_t unixTime = 0;
};

// Local time in DOS fields, clamped to the years DOS dates can hold.
EntryTime entryTime(std::chrono::system_clock::time_point moment);

struct LocalHeader {
    std::string name;  // UTF-8
    std::uint16_t flags = 0;
    EntryTime time;
    // Known up front (no data descriptor follows): CRC and sizes are written.
    bool sizesKnown = false;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    // With a data descriptor: the entry may outgrow 32 bits, so the header
    // carries a Zip64 extra and the descriptor 64-bit sizes.
    bool zip64 = false;
};

void appendLocalHeader(Bytes& out, const LocalHeader& header);
void appendDataDescriptor(Bytes& out, std::uint32_t crc, std::uint64_t compressedSize,
                          std::uint64_t uncompressedSize, bool zip64);

struct CentralHeader {
    std::string name;  // UTF-8
    std::uint16_t flags = 0;
    EntryTime time;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
    // The local header carried a Zip64 extra; both sizes then go into the
    // central Zip64 extra too, so the two headers agree.
    bool localZip64 = false;
};

void appendCentralHeader(Bytes& out, const CentralHeader& header);

// The Zip64 end record and its locator when the entry count, the directory's
// size or its offset need them, then the classic end record.
void appendEndRecords(Bytes& out, std::uint64_t entryCount, std::uint64_t directorySize,
                      std::uint64_t directoryOffset);

} // namespace formats::zip
