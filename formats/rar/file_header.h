#pragma once

// The file header (block type 0x74), whose layout service blocks (0x7A)
// share: sizes, checksums, method, name, salt and times of one part of a file.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace formats::rar {

namespace fileflag {
inline constexpr std::uint16_t kContinuedFrom = 0x0001;
inline constexpr std::uint16_t kContinuesNext = 0x0002;
inline constexpr std::uint16_t kEncrypted = 0x0004;
inline constexpr std::uint16_t kOldComment = 0x0008;
inline constexpr std::uint16_t kSolid = 0x0010;
inline constexpr std::uint16_t kDictionaryMask = 0x00E0;
inline constexpr std::uint16_t kLargeSizes = 0x0100;
inline constexpr std::uint16_t kUnicodeName = 0x0200;
inline constexpr std::uint16_t kSalt = 0x0400;
inline constexpr std::uint16_t kVersion = 0x0800;
inline constexpr std::uint16_t kExtendedTime = 0x1000;
} // namespace fileflag

inline constexpr std::uint8_t kMethodStored = 0x30;

using Salt = std::array<std::uint8_t, 8>;

// One time stamp: a DOS date and time plus what the extended time field adds.
struct Timestamp {
    std::uint32_t dosTime = 0;
    std::uint32_t fraction = 0; // in 100 ns units, below one second
    bool addSecond = false;
};

struct FileHeader {
    std::uint16_t flags = 0;
    std::uint64_t packSize = 0; // this part's packed bytes
    std::uint64_t unpSize = 0;  // the whole file
    std::uint8_t hostOs = 0;
    std::uint32_t fileCrc = 0;
    std::uint8_t unpVer = 0;
    std::uint8_t method = 0;
    std::uint32_t attributes = 0;
    std::vector<std::uint8_t> rawName; // the name field as stored
    QString name;
    std::optional<Salt> salt;
    std::optional<Timestamp> modified; // always present: the DOS time, refined by extended time
    std::optional<Timestamp> created;
    std::optional<Timestamp> accessed;
    std::optional<Timestamp> archived;
    std::size_t crcCoveredLength = 0; // header bytes an old embedded comment leaves out of the CRC

    bool continuedFrom() const { return flags & fileflag::kContinuedFrom; }
    bool continuesNext() const { return flags & fileflag::kContinuesNext; }
    bool isEncrypted() const { return flags & fileflag::kEncrypted; }
    bool isSolid() const { return flags & fileflag::kSolid; }
    bool isDirectory() const { return (flags & fileflag::kDictionaryMask) == fileflag::kDictionaryMask; }
    // 64 KiB << dictionary bits: 64 KiB to 4 MiB.
    std::size_t windowSize() const;
};

// Parses a whole file or service header (base included). Throws formats::Error
// when the header is shorter than its fields say.
FileHeader parseFileHeader(const std::vector<std::uint8_t>& header);

} // namespace formats::rar
