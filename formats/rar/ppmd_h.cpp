#include "formats/rar/ppmd_h.h"

#include "formats/error.h"
#include "formats/rar/ppmd_model.h"
#include "formats/rar/ppmd_range_decoder.h"

#include <string>

namespace formats::rar {

namespace {

constexpr std::size_t kMinMemory = std::size_t{1} << 11;
constexpr std::size_t kMaxMemory = std::size_t{256} << 20;
// Reading past the end is tolerated while the code register could still hold
// the encoder's final bytes; beyond that the stream is cut short.
constexpr unsigned kMaxOverrun = 4;

} // namespace

struct PpmdModelH::Impl {
    ppmd::Model model;
    ppmd::RangeDecoder coder;
    bool usable = false;

    int decode(ByteInput& in);
};

PpmdModelH::PpmdModelH()
    : impl_(std::make_unique<Impl>())
{
}

PpmdModelH::~PpmdModelH() = default;

void PpmdModelH::restart(int maxOrder, std::size_t memorySize)
{
    impl_->usable = false;
    if (maxOrder < ppmd::kMinOrder || maxOrder > ppmd::kMaxOrder)
        throw Error("PPMd block with an invalid model order " + std::to_string(maxOrder));
    if (memorySize < kMinMemory || memorySize > kMaxMemory)
        throw Error("PPMd block with an invalid memory size " + std::to_string(memorySize));
    impl_->model.reserve(static_cast<std::uint32_t>(memorySize));
    impl_->model.start(maxOrder);
    impl_->usable = !impl_->model.failed();
}

bool PpmdModelH::ready() const
{
    return impl_->usable;
}

void PpmdModelH::initDecoder(ByteInput& in)
{
    impl_->coder.init(in);
}

int PpmdModelH::decodeSymbol(ByteInput& in)
{
    Impl& d = *impl_;
    if (!d.usable || d.model.failed() || d.coder.overrun() > kMaxOverrun) {
        d.usable = false;
        return -1;
    }
    const int symbol = d.decode(in);
    if (symbol < 0)
        d.usable = false;
    return symbol;
}

int PpmdModelH::Impl::decode(ByteInput& in)
{
    using ppmd::Context;
    using ppmd::State;

    Context* mc = model.minContext();
    std::uint32_t count = 0;
    if (mc->numStats != 1) {
        State* s = model.stats(mc);
        const std::uint32_t summFreq = mc->summFreq;
        if (!coder.threshold(summFreq, count))
            return -1;
        std::uint32_t high = s->freq;
        if (count < high) {
            coder.decode(0, high);
            const int symbol = s->symbol;
            model.hitFirst();
            coder.normalize(in);
            return symbol;
        }
        for (unsigned i = mc->numStats - 1u; i != 0; --i) {
            ++s;
            high += s->freq;
            if (high > count) {
                coder.decode(high - s->freq, s->freq);
                const int symbol = s->symbol;
                model.hit(s);
                coder.normalize(in);
                return symbol;
            }
        }
        coder.decode(high, summFreq - high);
        model.escapeFirst();
    } else {
        std::uint16_t& probability = model.binProbability();
        if (coder.decodeBit(probability) == 0) {
            const int symbol = mc->oneState()->symbol;
            model.binHit(probability);
            coder.normalize(in);
            return symbol;
        }
        model.binMiss(probability);
    }

    for (;;) {
        coder.normalize(in);
        if (!model.descend())
            return -1;
        mc = model.minContext();
        std::uint32_t escFreq = 0;
        ppmd::See* see = model.makeEscFreq(escFreq);

        State* candidates[256];
        unsigned n = 0;
        std::uint32_t high = 0;
        State* s = model.stats(mc);
        for (unsigned i = mc->numStats; i != 0; --i, ++s) {
            if (!model.masked(s->symbol)) {
                high += s->freq;
                candidates[n++] = s;
            }
        }
        const std::uint32_t total = high + escFreq;
        if (!coder.threshold(total, count))
            return -1;
        if (count < high) {
            std::uint32_t low = 0;
            State** pick = candidates;
            while (low + (*pick)->freq <= count)
                low += (*pick++)->freq;
            s = *pick;
            coder.decode(low, s->freq);
            const int symbol = s->symbol;
            model.hitMasked(s, see);
            coder.normalize(in);
            return symbol;
        }
        coder.decode(high, escFreq);
        model.escapeMasked(see, total);
    }
}

} // namespace formats::rar
