#pragma once

// Streams over memory for the ZIP writer's tests, with the faults a real
// file can show: a size that is not what gets read, short reads, a read or a
// write that fails part way.

#include "platform/storage/error.h"
#include "platform/storage/streams.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ziptest {

class MemoryInputStream final : public storage::InputStream {
public:
    explicit MemoryInputStream(QByteArray data) : data_(std::move(data)) {}

    // What size() answers instead of the true length.
    std::optional<std::uint64_t> statedSize;
    // Largest count one read() gives; 0 for no limit.
    std::size_t maxRead = 0;
    // read() throws once this many bytes have been given.
    std::optional<std::uint64_t> failAt;

    std::size_t read(void* buffer, std::size_t size) override
    {
        ++reads;
        if (failAt && position_ >= *failAt) {
            throw storage::Error("cannot read the file: Input/output error");
        }
        std::uint64_t count = std::min<std::uint64_t>(size, std::uint64_t(data_.size()) - position_);
        if (maxRead > 0) {
            count = std::min<std::uint64_t>(count, maxRead);
        }
        if (failAt) {
            count = std::min<std::uint64_t>(count, *failAt - position_);
        }
        std::memcpy(buffer, data_.constData() + position_, count);
        position_ += count;
        return count;
    }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = std::min<std::uint64_t>(position, data_.size()); }
    std::uint64_t size() const override { return statedSize ? *statedSize : std::uint64_t(data_.size()); }

    int reads = 0;

private:
    QByteArray data_;
    std::uint64_t position_ = 0;
};

class MemoryOutputStream final : public storage::OutputStream {
public:
    // write() throws once this many bytes have been taken.
    std::optional<std::uint64_t> failAt;

    void write(const void* data, std::size_t size) override
    {
        if (closed) {
            throw storage::Error("write to a closed stream");
        }
        if (failAt && std::uint64_t(bytes.size()) + size > *failAt) {
            throw storage::Error("cannot write the file: No space left on device");
        }
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
    void flush() override {}
    std::uint64_t length() const override { return std::uint64_t(bytes.size()); }
    void close() override { closed = true; }

    QByteArray bytes;
    bool closed = false;
};

} // namespace ziptest
