#pragma once

// One PPMd variant H symbol from a range decoder. The coder provides
// threshold(total, count), decode(start, size), decodeBit(size0) and
// normalize(in); RAR's carry-less decoder is the one the product uses.

#include "formats/rar/ppmd_h.h"
#include "formats/rar/ppmd_model.h"

#include <cstdint>

namespace formats::rar::ppmd {

// The symbol 0..255, or -1 when the data cannot be right.
template <class Coder>
int decodeSymbol(Model& model, Coder& coder, ByteInput& in)
{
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
        See* see = model.makeEscFreq(escFreq);

        // The unmasked states in order; they run out before the end of the
        // array as soon as every symbol not yet excluded has been seen.
        State* candidates[256];
        const unsigned wanted = model.unmaskedCount();
        unsigned n = 0;
        std::uint32_t high = 0;
        for (State *s = model.stats(mc), *end = s + mc->numStats; n != wanted && s != end; ++s) {
            const unsigned freq = model.unmaskedFreq(s);
            candidates[n] = s;
            high += freq;
            n += freq != 0;
        }
        const std::uint32_t total = high + escFreq;
        if (!coder.threshold(total, count))
            return -1;
        if (count < high) {
            State** pick = candidates;
            std::uint32_t low = 0;
            while (low + (*pick)->freq <= count)
                low += (*pick++)->freq;
            State* s = *pick;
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

} // namespace formats::rar::ppmd
