#pragma once

// One channel of RAR 2.0's multimedia mode: each byte is coded as its
// difference from a prediction made of the channel's last byte and last
// deltas and the previous channel's delta, weighted by K1..K5. Every 32 bytes
// the weight whose change would have given the smallest total error moves one
// step.

#include <array>
#include <cstdint>

namespace formats::rar {

class Unpack20Audio {
public:
    // delta: the decoded symbol (0-255). channelDelta: the last delta of any
    // channel, updated here.
    std::uint8_t decode(unsigned delta, int& channelDelta);

private:
    void adapt();

    std::array<int, 5> k_{};
    int d1_ = 0;
    int d2_ = 0;
    int d3_ = 0;
    int d4_ = 0;
    int lastDelta_ = 0;
    int lastByte_ = 0;
    std::array<std::uint32_t, 11> error_{};
    std::uint32_t count_ = 0;
};

} // namespace formats::rar
