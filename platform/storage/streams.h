#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace storage {

// The sequential read view of a random-access stream. read() returns 0 only at
// the end; every failure throws storage::Error.
class InputStream {
public:
    virtual ~InputStream() = default;
    virtual std::size_t read(void* buffer, std::size_t size) = 0;
    virtual std::uint64_t position() const = 0;
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t size() const = 0;
    // The open descriptor whose byte p is the stream's byte p, so copies can
    // stay in the kernel; -1 when there is none. A parked stream reopens.
    virtual int descriptor() { return -1; }
};

// A write stream positioned at the start of a new file. length() is the number
// of bytes written so far; close() is idempotent; failures throw storage::Error.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void write(const void* data, std::size_t size) = 0;
    // `size` zero bytes, as a sparse entry's hole. A file keeps them as a hole
    // that takes no disk space; length() counts them as written.
    virtual void writeZeros(std::uint64_t size)
    {
        static constexpr unsigned char kZeros[64 * 1024] = {};
        while (size > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof kZeros));
            write(kZeros, n);
            size -= n;
        }
    }
    virtual void flush() = 0;
    virtual std::uint64_t length() const = 0;
    virtual void close() = 0;
};

} // namespace storage
