#pragma once

#include "platform/storage/error.h"
#include "platform/storage/streams.h"

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Keeps nothing and fills up as a disk would, so that a bomb or a huge sparse
// hole ends the write instead of the run.
class CappedSink final : public storage::OutputStream {
public:
    explicit CappedSink(std::uint64_t cap) : cap_(cap) {}
    void write(const void*, std::size_t size) override
    {
        length_ += size;
        if (length_ > cap_) {
            throw storage::Error("the sink is full");
        }
    }
    void flush() override {}
    std::uint64_t length() const override { return length_; }
    void close() override {}

private:
    std::uint64_t cap_;
    std::uint64_t length_ = 0;
};

} // namespace fuzzing
