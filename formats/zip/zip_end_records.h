#pragma once

#include "platform/storage/streams.h"

#include <cstdint>
#include <optional>

namespace formats::zip {

// Where the central directory lies, from the end record and its Zip64 form.
struct DirectoryLocation {
    std::uint64_t count = 0;  // entries
    std::uint64_t size = 0;   // bytes
    std::uint64_t at = 0;     // in the file
    std::uint64_t shift = 0;  // bytes before the archive: added to every recorded offset
};

// nullopt where no end record ends the file, the archive spans disks, or the
// records disagree with each other or with the file. Throws only what the
// stream throws.
std::optional<DirectoryLocation> locateDirectory(storage::InputStream& stream);

} // namespace formats::zip
