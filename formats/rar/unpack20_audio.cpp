/*
 * Turns audio symbols into bytes by subtracting each from a weighted prediction, while adding up
 * how eleven choices of weight change would have done; adapt() applies the best one. All state
 * follows the output, so bytes must be decoded in stream order.
 */
#include "formats/rar/unpack20_audio.h"

#include <cstdlib>

namespace formats::rar {

std::uint8_t Unpack20Audio::decode(unsigned delta, int& channelDelta)
{
    // Oldest first: d2_ needs the d1_ of the previous byte.
    d4_ = d3_;
    d3_ = d2_;
    d2_ = lastDelta_ - d1_;
    d1_ = lastDelta_;
    const int predicted = (8 * lastByte_ + k_[0] * d1_ + k_[1] * d2_ + k_[2] * d3_ + k_[3] * d4_
                           + k_[4] * channelDelta) >> 3;
    const auto byte = static_cast<std::uint8_t>(predicted - static_cast<int>(delta));

    // The error each weight's neighbours would have made, in the predictor's
    // scale (8 times a byte).
    const int e = static_cast<std::int8_t>(delta) * 8;
    const std::array<int, 5> terms{d1_, d2_, d3_, d4_, channelDelta};
    error_[0] += static_cast<std::uint32_t>(std::abs(e));
    for (unsigned i = 0; i < terms.size(); ++i) {
        error_[1 + 2 * i] += static_cast<std::uint32_t>(std::abs(e - terms[i]));
        error_[2 + 2 * i] += static_cast<std::uint32_t>(std::abs(e + terms[i]));
    }

    channelDelta = lastDelta_ = static_cast<std::int8_t>(byte - lastByte_);
    lastByte_ = byte;

    if ((++count_ & 0x1F) == 0) {
        adapt();
    }
    return byte;
}

void Unpack20Audio::adapt()
{
    unsigned best = 0;
    for (unsigned i = 1; i < error_.size(); ++i) {
        if (error_[i] < error_[best]) {
            best = i;
        }
    }
    error_.fill(0);
    if (best == 0) {
        return;
    }
    // Errors 1 and 2 belong to weight 0, 3 and 4 to weight 1; odd lowers, even raises. Weights
    // stay within -17 to 16.
    int& k = k_[(best - 1) / 2];
    if (best % 2 == 1) {
        if (k >= -16) {
            --k;
        }
    } else if (k < 16) {
        ++k;
    }
}

} // namespace formats::rar
