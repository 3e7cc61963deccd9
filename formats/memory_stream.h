#pragma once

// Streams over bytes in memory, for tests, fuzz targets and small payloads.

#include "platform/storage/error.h"
#include "platform/storage/streams.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace formats {

// A read stream over a byte array. Seeking past the end is allowed; reading
// there gives 0 bytes, as at the end of a file.
class MemoryInputStream final : public storage::InputStream {
public:
    explicit MemoryInputStream(QByteArray data) : data_(std::move(data)) {}
    // Borrows the bytes without copying them; they must outlive the stream.
    MemoryInputStream(const void* data, std::size_t size)
        : data_(QByteArray::fromRawData(static_cast<const char*>(data), static_cast<qsizetype>(size)))
    {
    }

    std::size_t read(void* buffer, std::size_t size) override
    {
        const auto total = static_cast<std::uint64_t>(data_.size());
        if (position_ >= total || size == 0) {
            return 0;
        }
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - position_));
        std::memcpy(buffer, data_.constData() + position_, n);
        position_ += n;
        return n;
    }
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t size() const override { return static_cast<std::uint64_t>(data_.size()); }

private:
    QByteArray data_;
    std::uint64_t position_ = 0;
};

// A write stream that keeps everything written in memory.
class MemoryOutputStream final : public storage::OutputStream {
public:
    void write(const void* data, std::size_t size) override
    {
        if (closed_) {
            throw storage::Error("write to a closed stream");
        }
        data_.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    void flush() override {}
    std::uint64_t length() const override { return static_cast<std::uint64_t>(data_.size()); }
    void close() override { closed_ = true; }

    const QByteArray& data() const { return data_; }

private:
    QByteArray data_;
    bool closed_ = false;
};

} // namespace formats
