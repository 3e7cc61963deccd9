#pragma once

// The ZIP central directory as our reader takes it: found through the end
// record (and its Zip64 form), every record parsed, every local header read.
// Anything unusual makes the whole directory "not ours" (nullopt), so that the
// archive is read elsewhere exactly as before rather than half-read here.

#include "platform/storage/streams.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace formats::zip {

// WinZip-AES extra field: the entry's real method hides behind method 99.
struct AesInfo {
    int vendorVersion = 0;  // 1 (AE-1, CRC kept) or 2 (AE-2, CRC zero)
    int strength = 0;       // 1, 2 or 3: AES-128, -192, -256
    std::uint16_t method = 0;
};

struct DirectoryRecord {
    QByteArray name;         // the raw name bytes
    QByteArray unicodeName;  // from a Unicode Path extra whose CRC matches the name; else null
    std::uint8_t host = 0;   // high byte of "version made by"
    std::uint8_t localHost = 0;  // high byte of the local header's "version needed"
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;  // in the file, prepended bytes included
    std::uint64_t dataOffset = 0;         // where the compressed data starts in the file
    std::optional<AesInfo> aes;
};

// The records in the order of their data in the file, or nullopt where the
// end records, a central record or a local header is missing, damaged,
// inconsistent or of a kind not read here. Leaves the stream's position
// unspecified; throws only what the stream throws.
std::optional<std::vector<DirectoryRecord>> readDirectory(storage::InputStream& stream);

} // namespace formats::zip
