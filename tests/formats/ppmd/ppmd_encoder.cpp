/*
 * Range-codes symbols with the decoder's own PPMd model, so that decoding repeats the same model
 * steps. encode() finds the symbol in the current context, narrows low_ and range_ to its share,
 * tells the model what was coded and normalizes, which moves settled bytes to out_. A symbol
 * missing from the context costs an escape and a descent to another context. restart() must come
 * before the first encode(), and beginSegment() and endSegment() enclose each run of symbols,
 * while model and output carry on from segment to segment.
 */
#include "tests/formats/ppmd/ppmd_encoder.h"

#include <stdexcept>

namespace ppmdtest {

using formats::rar::ppmd::Context;
using formats::rar::ppmd::See;
using formats::rar::ppmd::State;

namespace {
constexpr std::uint32_t kTop = 1u << 24;
constexpr std::uint32_t kBot = 1u << 15;
} // namespace

void PpmdEncoderH::restart(int maxOrder, std::uint32_t memorySize)
{
    model_.reserve(memorySize);
    model_.start(maxOrder);
}

void PpmdEncoderH::beginSegment()
{
    low_ = 0;
    range_ = 0xFFFFFFFF;
}

void PpmdEncoderH::endSegment()
{
    // Writes all 32 bits of low_, so the decoder can fill its code value from this segment without
    // reading into the next one.
    for (int i = 0; i < 4; ++i) {
        out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
        low_ <<= 8;
    }
}

void PpmdEncoderH::encodeBits(std::uint32_t start, std::uint32_t size, std::uint32_t total)
{
    // The division comes first and rounds down, so start * range_ cannot overflow. With range_
    // 0xFFFFFFFF, total 4, start 1 and size 2, low_ grows by 0x3FFFFFFF and range_ becomes
    // 0x7FFFFFFE.
    range_ /= total;
    low_ += start * range_;
    range_ *= size;
}

void PpmdEncoderH::normalize()
{
    for (;;) {
        // The top byte can go out once both ends of the interval agree on it. If they differ and
        // range_ is below kBot, the interval is cut at the next 32 KiB boundary, so no carry can
        // reach bytes already written: low_ 0x00FFFFF0 with range_ 0x20 is cut to 0x10.
        if ((low_ ^ (low_ + range_)) >= kTop) {
            if (range_ >= kBot)
                return;
            range_ = (0u - low_) & (kBot - 1);
        }
        out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
        range_ <<= 8;
        low_ <<= 8;
    }
}

void PpmdEncoderH::encode(std::uint8_t symbol)
{
    if (model_.failed())
        throw std::logic_error("PPMd model failed");
    Context* mc = model_.minContext();
    if (mc->numStats != 1) {
        State* s = model_.stats(mc);
        const std::uint32_t summFreq = mc->summFreq;
        if (s->symbol == symbol) {
            encodeBits(0, s->freq, summFreq);
            model_.hitFirst();
            normalize();
            return;
        }
        std::uint32_t low = s->freq;
        for (unsigned i = mc->numStats - 1u; i != 0; --i) {
            ++s;
            if (s->symbol == symbol) {
                encodeBits(low, s->freq, summFreq);
                model_.hit(s);
                normalize();
                return;
            }
            low += s->freq;
        }
        // The escape gets what the listed frequencies leave of summFreq: with frequencies 3 and 2
        // and summFreq 7, it codes the 2 units from 5.
        encodeBits(low, summFreq - low, summFreq);
        model_.escapeFirst();
    } else {
        std::uint16_t& probability = model_.binProbability();
        const std::uint32_t part = range_ >> 14;
        if (mc->oneState()->symbol == symbol) {
            range_ = part * probability;
            model_.binHit(probability);
            normalize();
            return;
        }
        low_ += part * probability;
        range_ = part * ((1u << 14) - probability);
        model_.binMiss(probability);
    }

    for (;;) {
        normalize();
        if (!model_.descend())
            throw std::logic_error("PPMd escape past the order-0 context");
        mc = model_.minContext();
        std::uint32_t escFreq = 0;
        See* see = model_.makeEscFreq(escFreq);
        std::uint32_t low = 0;
        std::uint32_t total = 0;
        State* match = nullptr;
        State* s = model_.stats(mc);
        for (unsigned i = mc->numStats; i != 0; --i, ++s) {
            // Symbols ruled out by an earlier escape take no share of the total; the decoder
            // leaves them out as well.
            if (model_.unmaskedFreq(s) == 0)
                continue;
            if (s->symbol == symbol) {
                match = s;
                low = total;
            }
            total += s->freq;
        }
        if (match != nullptr) {
            encodeBits(low, match->freq, total + escFreq);
            model_.hitMasked(match, see);
            normalize();
            return;
        }
        encodeBits(total, escFreq, total + escFreq);
        model_.escapeMasked(see, total + escFreq);
    }
}

} // namespace ppmdtest
