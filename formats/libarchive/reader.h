#pragma once

#include "formats/archive.h"
#include "formats/libarchive/stream_source.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace formats::libarchive {

struct ArchiveReadDeleter {
    void operator()(archive* reader) const noexcept { archive_read_free(reader); }
};
using ArchiveReadPtr = std::unique_ptr<archive, ArchiveReadDeleter>;

// One data block as libarchive hands it out: valid until the next call.
struct DataBlock {
    const void* data = nullptr;
    std::size_t size = 0;
    std::int64_t offset = 0;
    bool end = false;
    // Set on the block where an integrity check (CRC, size, password check)
    // failed: the bytes are there but the entry as a whole is not good.
    bool damaged = false;
};

// One sequential libarchive pass over one archive: opened for exactly one
// format over the stream from byte `base`, reading headers and data in order.
// Every failure throws formats::Error (or the storage::Error a stream raised).
class Reader {
public:
    // Throws when the stream does not hold the format. A password is handed to
    // libarchive only when non-empty: libarchive refuses an empty one.
    // zipStreaming reads a ZIP by its local headers instead of its central
    // directory.
    Reader(Format format, storage::InputStream& stream, std::uint64_t base,
           const std::optional<QString>& password = std::nullopt, bool zipStreaming = false);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The next header, or nullptr after the last one. The entry stays valid
    // until the next call.
    archive_entry* nextHeader();

    // The next block of the current entry's data; `end` is set after the last.
    DataBlock readBlock();

    // Where the current entry's first header starts, from the archive's start.
    std::uint64_t headerPosition();
    // Moves past the current entry's data without handing it out.
    void skipData();

    // Throws formats::Error with the message and libarchive's reason.
    [[noreturn]] void fail(const std::string& what);

private:
    std::unique_ptr<StreamSource> source_; // outlives archive_, whose callbacks use it
    ArchiveReadPtr archive_;
};

const char* formatName(Format format);

} // namespace formats::libarchive
