#pragma once

#include "formats/archive.h"

#include <memory>

namespace formats::zip {

// Our own ZIP reader. Returns nullptr where it does not read the archive (an
// entry in a method it does not decode, strong encryption, a directory it
// cannot parse), so that the caller reads the whole archive through libarchive
// as before: one archive never takes two paths.
std::unique_ptr<Archive> openZip(storage::InputStream& stream, const OpenOptions& options);

} // namespace formats::zip
