/*
 * Libarchive calls the static callbacks, which turn the self pointer back into the source and pass
 * the call to read(), skip() or seek(). Skipping and seeking change only position_; the shared
 * stream moves at the next read(). The reader holds a raw pointer to the source, so the source
 * must stay alive while the reader is used.
 */
#include "formats/libarchive/stream_source.h"

#include <cerrno>
#include <algorithm>
#include <limits>
#include <utility>

namespace formats::libarchive {

namespace {

// Reads start small after every jump and grow while reading goes on in
// order: a ZIP or TAR listing jumps from header to header, and a full block
// per jump would read many times the archive for small entries.
constexpr std::size_t kFirstRead = 4 * 1024;
constexpr std::size_t kReadBlock = 64 * 1024;

} // namespace

StreamSource::StreamSource(storage::InputStream& stream, std::uint64_t base)
    : stream_(stream), base_(base), buffer_(kReadBlock), readSize_(kFirstRead)
{
}

int StreamSource::open(archive* reader)
{
    archive_read_set_callback_data(reader, this);
    archive_read_set_read_callback(reader, &StreamSource::readCallback);
    archive_read_set_skip_callback(reader, &StreamSource::skipCallback);
    archive_read_set_seek_callback(reader, &StreamSource::seekCallback);
    return archive_read_open1(reader);
}

void StreamSource::rethrowPending()
{
    if (pending_) {
        // Emptied before the throw, so one failure is raised once and a later call does not repeat
        // it.
        std::rethrow_exception(std::exchange(pending_, nullptr));
    }
}

std::uint64_t StreamSource::length() const
{
    const std::uint64_t total = stream_.size();
    return total > base_ ? total - base_ : 0;
}

la_ssize_t StreamSource::read(const void** buffer)
{
    const std::uint64_t at = base_ + position_;
    // Another source on the same stream, or a skip or seek of this one, may have left the stream
    // elsewhere; reads in sequence need no seek.
    if (stream_.position() != at) {
        stream_.seek(at);
    }
    const std::size_t n = stream_.read(buffer_.data(), readSize_);
    position_ += n;
    // Doubles from 4 KiB up to the buffer's 64 KiB, which the fifth read in a row uses, and stays
    // there until a skip or seek.
    readSize_ = std::min(readSize_ * 2, buffer_.size());
    *buffer = buffer_.data();
    return static_cast<la_ssize_t>(n);
}

la_int64_t StreamSource::skip(la_int64_t request)
{
    const std::uint64_t total = length();
    if (request <= 0 || position_ >= total) {
        return 0;
    }
    // Stops at the end and reports the bytes really passed: at position 900 of 1000, a request for
    // 300 moves 100 and returns 100.
    const std::uint64_t n = std::min(static_cast<std::uint64_t>(request), total - position_);
    position_ += n;
    readSize_ = kFirstRead;
    return static_cast<la_int64_t>(n);
}

la_int64_t StreamSource::seek(la_int64_t offset, int whence)
{
    std::int64_t origin = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        origin = static_cast<std::int64_t>(position_);
        break;
    case SEEK_END:
        origin = static_cast<std::int64_t>(length());
        break;
    default:
        return ARCHIVE_FATAL;
    }
    // The subtraction avoids signed overflow in origin + offset. From the end of 1000 bytes, -22
    // gives 978 and -1001 is refused, while a target past the end is accepted.
    if ((offset > 0 && origin > std::numeric_limits<std::int64_t>::max() - offset) || origin + offset < 0) {
        return ARCHIVE_FATAL;
    }
    position_ = static_cast<std::uint64_t>(origin + offset);
    readSize_ = kFirstRead;
    return static_cast<la_int64_t>(position_);
}

la_ssize_t StreamSource::readCallback(archive* reader, void* self, const void** buffer)
{
    auto* source = static_cast<StreamSource*>(self);
    try {
        return source->read(buffer);
    } catch (...) {
        source->pending_ = std::current_exception();
        archive_set_error(reader, EIO, "the archive file cannot be read");
        return ARCHIVE_FATAL;
    }
}

la_int64_t StreamSource::skipCallback(archive* reader, void* self, la_int64_t request)
{
    auto* source = static_cast<StreamSource*>(self);
    try {
        return source->skip(request);
    } catch (...) {
        // libarchive loops on a negative skip; 0 makes it fall back to read(),
        // which meets the same failure and reports it.
        source->pending_ = std::current_exception();
        archive_set_error(reader, EIO, "the archive file cannot be read");
        return 0;
    }
}

la_int64_t StreamSource::seekCallback(archive* reader, void* self, la_int64_t offset, int whence)
{
    auto* source = static_cast<StreamSource*>(self);
    try {
        const la_int64_t result = source->seek(offset, whence);
        // An out-of-range seek raises no exception, so there is nothing to keep in pending_ and
        // this text becomes the reader's error.
        if (result < 0) {
            archive_set_error(reader, EINVAL, "seek outside the archive file");
        }
        return result;
    } catch (...) {
        source->pending_ = std::current_exception();
        archive_set_error(reader, EIO, "the archive file cannot be read");
        return ARCHIVE_FATAL;
    }
}

} // namespace formats::libarchive
