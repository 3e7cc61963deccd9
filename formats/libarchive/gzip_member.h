#pragma once

#include "platform/storage/streams.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace formats::libarchive {

// True when the gzip header at byte `base` carries the original file name
// (gzip without -n); libarchive calls a member without one "data".
bool gzipHeaderHasName(storage::InputStream& stream, std::uint64_t base);

// The original file name stored in the gzip header at byte `base`, as bytes;
// empty when there is none.
QByteArray gzipHeaderName(storage::InputStream& stream, std::uint64_t base);

// The length of what the gzip members from byte `base` hold, when every
// member is intact (each trailer checked); none when they are not.
std::optional<std::uint64_t> gzipContentLength(storage::InputStream& stream, std::uint64_t base);

// An intact gzip file (one member or several) that holds no data.
bool isEmptyGzip(storage::InputStream& stream, std::uint64_t base);

// The uncompressed size of a gzip file: its trailer's length where that can
// be the whole content (one member at the end of the file), else what the
// members hold; 0 when neither can be told.
std::int64_t gzipDeclaredSize(storage::InputStream& stream, std::uint64_t base);

} // namespace formats::libarchive
