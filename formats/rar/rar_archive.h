#pragma once

#include "formats/archive.h"

// RAR before version 5, on our own reader.
namespace formats::rar {

// True when the stream holds a RAR (1.5-4.x) marker, also after a
// self-extracting stub. Never throws for "not RAR".
bool isRar(storage::InputStream& stream);

// One archive over the volumes in exactly the given order (one stream for a
// single archive). Throws when the headers cannot be read, also when they are
// encrypted.
std::unique_ptr<Archive> open(const std::vector<storage::InputStream*>& volumes, const OpenOptions& options);

} // namespace formats::rar
