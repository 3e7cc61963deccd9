/*
 * Reads and writes files through raw descriptors. The read side keeps its own position and passes
 * it to pread, so the descriptor's file offset plays no part. The write side gathers small writes
 * in a buffer, and length_ counts the buffered bytes too; the file offset equals length_ only
 * after drain(), so steps that move or hand out the descriptor drain first. A hole at the end
 * leaves the file's size behind length_, which flush() and close() settle; close() also returns
 * unused reserved blocks.
 */
#include "file_streams.h"

#include "error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace storage {

namespace {

constexpr std::size_t kWriteBuffer = 256 * 1024;
// Writes at least this large skip the buffer: copying them gains nothing.
constexpr std::size_t kDirectWrite = 32 * 1024;

[[noreturn]] void fail(const char* what, int error)
{
    throw Error(std::string(what) + ": " + std::strerror(error));
}

int (*closeWritten)(int) = ::close;

} // namespace

void FileWriteStream::setCloseForTesting(int (*closeFd)(int))
{
    closeWritten = closeFd != nullptr ? closeFd : ::close;
}

RandomAccessStream::RandomAccessStream(UniqueFd fd) : fd_(std::move(fd)) {}

std::size_t RandomAccessStream::read(void* buffer, std::size_t size)
{
    if (!fd_.valid()) {
        throw Error("read from a closed stream");
    }
    // Repeats only when a signal interrupted the call. A count below `size` is a normal result,
    // and 0 for a nonzero `size` means the end of the file.
    for (;;) {
        const ssize_t n = ::pread(fd_.get(), buffer, size, static_cast<off_t>(position_));
        if (n >= 0) {
            position_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            fail("cannot read the file", errno);
        }
    }
}

void RandomAccessStream::seek(std::uint64_t position)
{
    position_ = position;
}

std::uint64_t RandomAccessStream::size() const
{
    struct stat st {};
    if (!fd_.valid() || ::fstat(fd_.get(), &st) != 0) {
        fail("cannot read the file's size", errno);
    }
    return static_cast<std::uint64_t>(st.st_size);
}

FileWriteStream::FileWriteStream(UniqueFd fd) : fd_(std::move(fd))
{
    buffer_.reserve(kWriteBuffer);
}

FileWriteStream::~FileWriteStream()
{
    try {
        close();
    } catch (const Error&) {
        // A destructor cannot report; callers that care close() first.
    }
}

void FileWriteStream::write(const void* data, std::size_t size)
{
    if (!fd_.valid()) {
        throw Error("write to a closed stream");
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Keeps the buffer within its reserved 256 KiB: with 250 KiB held, 10 KiB more drains it
    // first. A direct write drains it too, since the earlier bytes must reach the file before it.
    if (buffer_.size() + size > kWriteBuffer || (size >= kDirectWrite && !buffer_.empty())) {
        drain();
    }
    if (size >= kDirectWrite) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_.get(), bytes + done, size - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                fail("cannot write the file", errno);
            }
            done += static_cast<std::size_t>(n);
        }
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
    length_ += size;
    // Bytes after a hole set the file's size by themselves; an empty write leaves the hole at the
    // end.
    endsInHole_ = endsInHole_ && size == 0;
}

int FileWriteStream::appendDescriptor()
{
    if (!fd_.valid()) {
        throw Error("write to a closed stream");
    }
    drain();
    return fd_.get();
}

void FileWriteStream::appended(std::uint64_t size)
{
    length_ += size;
    endsInHole_ = endsInHole_ && size == 0;
}

void FileWriteStream::reserve(std::uint64_t size)
{
    // The end of the range must fit a signed off_t. A size that does not fit is ignored, as is a
    // failed fallocate, because no later write depends on the reservation.
    if (!fd_.valid() || size == 0 || size > static_cast<std::uint64_t>(INT64_MAX) - length_) {
        return;
    }
    if (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(length_), static_cast<off_t>(size)) == 0) {
        reservedEnd_ = std::max(reservedEnd_, length_ + size);
    }
}

void FileWriteStream::giveBackReservation()
{
    // Blocks allocated past the end stay allocated until a truncate, even one
    // to the same length; a hole over them would take disk space.
    if (reservedEnd_ > length_) {
        drain();
        if (::ftruncate(fd_.get(), static_cast<off_t>(length_)) != 0) {
            fail("cannot write the file", errno);
        }
        // The truncate also set the file's size, so a hole at the end needs no second one.
        endsInHole_ = false;
    }
    reservedEnd_ = 0;
}

void FileWriteStream::writeZeros(std::uint64_t size)
{
    if (!fd_.valid()) {
        throw Error("write to a closed stream");
    }
    if (size == 0) {
        return;
    }
    // Buffered bytes belong before the hole; written after the seek they would land behind it.
    drain();
    giveBackReservation();
    if (size > static_cast<std::uint64_t>(INT64_MAX) - length_) {
        fail("cannot write the file", EFBIG);
    }
    // Seeking alone does not lengthen the file: at length 100, a hole of 4096 moves the offset to
    // 4196 while the size stays 100 until a later write or extendOverHole().
    if (::lseek(fd_.get(), static_cast<off_t>(length_ + size), SEEK_SET) < 0) {
        fail("cannot write the file", errno);
    }
    length_ += size;
    endsInHole_ = true;
}

void FileWriteStream::extendOverHole()
{
    if (endsInHole_) {
        if (::ftruncate(fd_.get(), static_cast<off_t>(length_)) != 0) {
            fail("cannot write the file", errno);
        }
        endsInHole_ = false;
    }
}

void FileWriteStream::drain()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_.get(), buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Dropped so that a later close(), such as the destructor's, does not write the same
            // bytes again after part of them may have reached the file.
            buffer_.clear();
            fail("cannot write the file", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void FileWriteStream::flush()
{
    if (fd_.valid()) {
        drain();
        extendOverHole();
    }
}

void FileWriteStream::close()
{
    if (!fd_.valid()) {
        return;
    }
    try {
        drain();
        giveBackReservation();
        extendOverHole();
    } catch (...) {
        // Gives up the descriptor on failure as well, so a second close() returns at once.
        fd_.reset();
        throw;
    }
    // Released first because Linux frees the descriptor even when close reports an error; closing
    // the number again could hit a file opened since.
    const int fd = fd_.release();
    if (closeWritten(fd) != 0 && errno != EINTR) {
        fail("cannot close the file", errno);
    }
}

} // namespace storage
