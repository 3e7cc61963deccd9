#pragma once

#include "platform/storage/streams.h"

#include <archive.h>

#include <cstdint>
#include <exception>
#include <vector>

namespace formats::libarchive {

// Feeds one libarchive reader from an InputStream through read, skip and seek
// callbacks. It keeps its own position and seeks the stream before each read,
// so several readers can share one stream. Exceptions never cross into C: a
// callback keeps the one it caught, reports a fatal error to libarchive, and
// rethrowPending() raises it again on our side.
class StreamSource {
public:
    // The archive starts at byte `base` of the stream.
    StreamSource(storage::InputStream& stream, std::uint64_t base);
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    // Installs the callbacks and opens the reader; returns libarchive's code.
    int open(archive* reader);

    void rethrowPending();

private:
    static la_ssize_t readCallback(archive* reader, void* self, const void** buffer);
    static la_int64_t skipCallback(archive* reader, void* self, la_int64_t request);
    static la_int64_t seekCallback(archive* reader, void* self, la_int64_t offset, int whence);

    la_ssize_t read(const void** buffer);
    la_int64_t skip(la_int64_t request);
    la_int64_t seek(la_int64_t offset, int whence);
    std::uint64_t length() const;

    storage::InputStream& stream_;
    std::uint64_t base_;
    std::uint64_t position_ = 0; // from base_
    std::vector<unsigned char> buffer_;
    std::size_t readSize_;
    std::exception_ptr pending_;
};

} // namespace formats::libarchive
