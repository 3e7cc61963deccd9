#pragma once

// The range decoder PPMd variant H uses in RAR: carry-less, 32-bit Low, Code
// and Range registers, a byte in whenever the top byte of Low settles or the
// range falls under BOT.

#include "formats/rar/ppmd_h.h"

#include <cstdint>

namespace formats::rar::ppmd {

class RangeDecoder {
public:
    static constexpr std::uint32_t kTop = 1u << 24;
    static constexpr std::uint32_t kBot = 1u << 15;

    void init(ByteInput& in)
    {
        low_ = 0;
        code_ = 0;
        range_ = 0xFFFFFFFF;
        overrun_ = 0;
        for (int i = 0; i < 4; ++i)
            code_ = (code_ << 8) | next(in);
    }

    // Bytes asked for after the input had ended (taken as zero).
    unsigned overrun() const { return overrun_; }

    // Splits the range into total parts and finds the one the code is in;
    // false when it lies outside (damaged data).
    bool threshold(std::uint32_t total, std::uint32_t& count)
    {
        if (total == 0 || (range_ /= total) == 0)
            return false;
        count = (code_ - low_) / range_;
        return count < total;
    }
    // Narrows to [start, start + size) of the parts threshold() made.
    void decode(std::uint32_t start, std::uint32_t size)
    {
        low_ += start * range_;
        range_ *= size;
    }
    // One binary decision, size0 out of 1 << 14 for 0.
    unsigned decodeBit(std::uint32_t size0)
    {
        const std::uint32_t part = range_ >> 14;
        const std::uint32_t bound = part * size0;
        if (code_ - low_ < bound) {
            range_ = bound;
            return 0;
        }
        low_ += bound;
        range_ = part * ((1u << 14) - size0);
        return 1;
    }

    void normalize(ByteInput& in)
    {
        for (;;) {
            if ((low_ ^ (low_ + range_)) >= kTop) {
                if (range_ >= kBot)
                    return;
                range_ = (0u - low_) & (kBot - 1);
            }
            code_ = (code_ << 8) | next(in);
            range_ <<= 8;
            low_ <<= 8;
        }
    }

private:
    std::uint32_t next(ByteInput& in)
    {
        const int byte = in.getByte();
        if (byte < 0) {
            ++overrun_;
            return 0;
        }
        return static_cast<std::uint32_t>(byte);
    }

    std::uint32_t low_ = 0;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0;
    unsigned overrun_ = 0;
};

} // namespace formats::rar::ppmd
