#pragma once

#include "formats/zip/byte_source.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace ziptest {

// A ByteSource over memory that gives at most `maxRead` bytes a call (0: as
// much as asked), as a file read can cut a read short.
class MemorySource final : public formats::zip::ByteSource {
public:
    explicit MemorySource(QByteArray data, std::size_t maxRead = 0) : data_(std::move(data)), maxRead_(maxRead) {}

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        std::size_t count = std::min<std::size_t>(size, std::size_t(data_.size()) - position_);
        if (maxRead_ > 0) {
            count = std::min(count, maxRead_);
        }
        std::memcpy(out, data_.constData() + position_, count);
        position_ += count;
        return count;
    }

private:
    QByteArray data_;
    std::size_t maxRead_;
    std::size_t position_ = 0;
};

} // namespace ziptest
