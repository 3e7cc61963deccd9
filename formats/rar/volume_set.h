#pragma once

// The entries of an archive over its volumes in the order given: a file split
// across volumes becomes one entry whose parts follow each other in
// consecutive given volumes. Parts that do not line up leave the entry with a
// failure, reported when it is written; the listing itself does not fail.

#include "formats/rar/volume_scan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace formats::rar {

struct PartRef {
    std::size_t volume = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0; // of this part's packed bytes, for all but the last part
};

struct ArchiveEntry {
    FileHeader header; // the first part's
    std::vector<PartRef> parts;
    std::uint32_t fileCrc = 0; // the last part's: CRC-32 of the unpacked file
    std::optional<std::string> failure;
};

std::vector<ArchiveEntry> joinVolumes(const std::vector<VolumeScan>& volumes);

} // namespace formats::rar
