#pragma once

// One volume (or a single archive) read block by block into what the reader
// needs: the main header's flags, the file parts in order, the volume number.

#include "formats/rar/file_header.h"

#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace formats::rar {

namespace mainflag {
inline constexpr std::uint16_t kVolume = 0x0001;
inline constexpr std::uint16_t kOldComment = 0x0002;
inline constexpr std::uint16_t kSolid = 0x0008;
inline constexpr std::uint16_t kHeadersEncrypted = 0x0080;
inline constexpr std::uint16_t kFirstVolume = 0x0100;
} // namespace mainflag

struct FilePart {
    FileHeader header;
    std::uint64_t dataOffset = 0;
    bool truncated = false; // the stream ends inside this part's data
};

struct VolumeScan {
    std::uint64_t size = 0;
    std::uint16_t mainFlags = 0;
    std::optional<std::uint16_t> volumeNumber; // from the end block, 0-based
    std::vector<FilePart> files;               // file headers only, in order
};

// Reads the blocks of one stream. where names it in messages ("volume 3"),
// partBudget is how many more file parts the archive may still have. Throws
// formats::Error when the stream is no RAR 1.5-4.x archive, its headers are
// encrypted, or a header is damaged beyond what old archivers are known to
// write.
VolumeScan scanVolume(storage::InputStream& stream, const std::string& where, std::size_t& partBudget);

} // namespace formats::rar
