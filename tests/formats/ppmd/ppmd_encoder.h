#pragma once

// A PPMd variant H encoder for tests: the decoder's model driven by the
// matching carry-less range encoder, so round trips exercise every model path.

#include "formats/rar/ppmd_model.h"

#include <cstdint>
#include <vector>

namespace ppmdtest {

class PpmdEncoderH {
public:
    PpmdEncoderH() = default;

    // Starts a fresh model, as a PPMd block with the reset flag does.
    void restart(int maxOrder, std::uint32_t memorySize);
    // Starts a new range-coded segment on the present model; the decoder
    // matches it with initDecoder().
    void beginSegment();
    void encode(std::uint8_t symbol);
    // Writes the coder's last bytes; the segment ends here.
    void endSegment();

    const std::vector<std::uint8_t>& output() const { return out_; }
    // Model restarts so far, memory exhaustion included.
    unsigned restarts() const { return model_.restarts(); }

private:
    void encodeBits(std::uint32_t start, std::uint32_t size, std::uint32_t total);
    void normalize();

    formats::rar::ppmd::Model model_;
    std::vector<std::uint8_t> out_;
    std::uint32_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFF;
};

} // namespace ppmdtest
