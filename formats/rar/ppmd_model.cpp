/*
 * Builds and adapts the context tree that the coder steps in the header walk. When a symbol has no
 * ready context to follow, updateModel() raises counts, adds the symbol to the contexts that
 * escaped and has createSuccessors() turn text positions into contexts; rescale() halves counts
 * that pass kMaxFreq. Everything lives in one arena, so running out of room restarts the whole
 * model, while an impossible state sets failed_.
 */
#include "formats/rar/ppmd_model.h"

#include <algorithm>

namespace formats::rar::ppmd {

namespace {

constexpr std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

} // namespace

Model::Model()
{
    // Indexed by the suffix's state count less one: 1 state gives 0, 2 give 2, 3 to 11 give 4,
    // more give 6. All are even because binProbability() adds prevSuccess_, 0 or 1, as the lowest
    // bit.
    ns2BSIndx_[0] = 0;
    ns2BSIndx_[1] = 2;
    std::fill(ns2BSIndx_.begin() + 2, ns2BSIndx_.begin() + 11, std::uint8_t{4});
    std::fill(ns2BSIndx_.begin() + 11, ns2BSIndx_.end(), std::uint8_t{6});

    // 0, 1, 2, then runs of 1, 2, 3, ... equal values: 3, 4 4, 5 5 5, ...
    unsigned i = 0;
    for (; i < 3; ++i)
        ns2Indx_[i] = static_cast<std::uint8_t>(i);
    // The 253 entries left are exactly the runs 1 to 22 (22 * 23 / 2), so the last value is 24,
    // the highest row of see_.
    for (unsigned value = 3, run = 1, left = 1; i < 256; ++i) {
        ns2Indx_[i] = static_cast<std::uint8_t>(value);
        if (--left == 0) {
            left = ++run;
            ++value;
        }
    }

    std::fill(hb2Flag_.begin(), hb2Flag_.begin() + 0x40, std::uint8_t{0});
    std::fill(hb2Flag_.begin() + 0x40, hb2Flag_.end(), std::uint8_t{8});

    dummySee_.shift = kPeriodBits; // never adapts
    dummySee_.count = 64;
}

void Model::start(int maxOrder)
{
    maxOrder_ = maxOrder;
    restarts_ = 0;
    failed_ = !alloc_.hasArena();
    if (!failed_)
        restartModel();
}

void Model::restartModel()
{
    alloc_.reset();

    orderFall_ = static_cast<unsigned>(maxOrder_);
    // Order 6 gives -7, orders from 12 up give -13. The wrapped value keeps its top bit until hits
    // count it up to zero, and binProbability() reads that bit.
    initRunLength_ = static_cast<std::uint32_t>(-std::min(maxOrder_, 12) - 1);
    runLength_ = initRunLength_;
    prevSuccess_ = 0;

    // A fresh arena always has room for the order-0 context and its 256 states.
    auto* root = static_cast<Context*>(alloc_.allocContext());
    root->suffix = 0;
    root->numStats = 256;
    root->summFreq = 256 + 1;
    // The largest block, 128 units of 12 bytes, is exactly 256 states of 6 bytes.
    auto* states = static_cast<State*>(alloc_.allocUnits(kIndexCount - 1));
    root->stats = alloc_.ref(states);
    for (unsigned i = 0; i < 256; ++i) {
        states[i].symbol = static_cast<std::uint8_t>(i);
        states[i].freq = 1;
        states[i].setSuccessor(0);
    }
    minContext_ = maxContext_ = root;
    foundState_ = states;

    for (unsigned i = 0; i < 128; ++i)
        for (unsigned k = 0; k < 8; ++k)
            for (unsigned m = 0; m < 64; m += 8)
                binSumm_[i][k + m] = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));

    for (unsigned i = 0; i < 25; ++i)
        for (See& see : see_[i]) {
            // The first mean() of an entry in row i returns 5 * i + 10: row 0 stores 80, and 80 >>
            // 3 is 10.
            see.shift = kPeriodBits - 4;
            see.summ = static_cast<std::uint16_t>((5 * i + 10) << see.shift);
            see.count = 4;
        }
}

// Turns the text position foundState_ points at into contexts. It walks the suffixes of
// minContext_, collecting states that still hold this position, then builds one-state children
// from the shortest up, each the suffix of the next. skip leaves out foundState_, which the caller
// links itself; suffixState saves the first lookup. A nullptr with failed_ unset asks the caller
// to restart the model.
Context* Model::createSuccessors(bool skip, State* suffixState)
{
    Context* c = minContext_;
    const std::uint32_t upBranch = foundState_->successor();
    // The states whose successor is the text position upBranch, from the
    // longest context down: each gets a new one-state context.
    State* chain[kMaxOrder + 1];
    unsigned depth = 0;
    if (!skip)
        chain[depth++] = foundState_;

    State* s = suffixState;
    while (c->suffix != 0) {
        c = alloc_.at<Context>(c->suffix);
        if (s == nullptr) {
            if (c->numStats != 1) {
                s = findState(c, foundState_->symbol);
                if (s == nullptr) {
                    fail();
                    return nullptr;
                }
            } else {
                s = c->oneState();
            }
        }
        const std::uint32_t successor = s->successor();
        // This state already leads to a context, which becomes the parent; shorter ones need no
        // child.
        if (successor != upBranch) {
            c = alloc_.at<Context>(successor);
            break;
        }
        if (depth == std::size(chain)) {
            fail();
            return nullptr;
        }
        chain[depth++] = s;
        s = nullptr;
    }
    if (depth == 0)
        return c;
    // Only a context can be the parent; a text position here means a broken
    // model (and starts a new one, as it does in the reference decoder).
    if (alloc_.ref(c) <= alloc_.textRef())
        return nullptr;
    if (upBranch == 0 || upBranch > alloc_.textRef()) {
        fail();
        return nullptr;
    }

    State up;
    up.symbol = alloc_.base()[upBranch];
    up.setSuccessor(upBranch + 1);
    if (c->numStats != 1) {
        const State* match = findState(c, up.symbol);
        if (match == nullptr) {
            fail();
            return nullptr;
        }
        const std::uint32_t cf = match->freq - 1u;
        const std::uint32_t s0 = c->summFreq - c->numStats - cf;
        if (s0 == 0) { // the escape share never drops to zero
            fail();
            return nullptr;
        }
        // The frequency follows the symbol's weight in the parent. With match->freq 5, 3 states
        // and summFreq 14, cf is 4 and s0 is 7, giving 1 + (8 + 21 - 1) / 14 = 3. A light symbol
        // gets 1 or 2.
        up.freq = static_cast<std::uint8_t>(1 + (2 * cf <= s0 ? (5 * cf > s0) : (2 * cf + 3 * s0 - 1) / (2 * s0)));
    } else {
        up.freq = c->oneState()->freq;
    }

    do {
        auto* child = static_cast<Context*>(alloc_.allocContext());
        // The half-built chain needs no undoing, since the caller restarts the model.
        if (child == nullptr)
            return nullptr;
        child->numStats = 1;
        *child->oneState() = up;
        child->suffix = alloc_.ref(c);
        chain[--depth]->setSuccessor(alloc_.ref(child));
        c = child;
    } while (depth != 0);
    return c;
}

void Model::updateModel()
{
    const State found = *foundState_;
    State* suffixState = nullptr;

    // The symbol gains weight in the next shorter context too.
    if (found.freq < kMaxFreq / 4 && minContext_->suffix != 0) {
        Context* c = alloc_.at<Context>(minContext_->suffix);
        if (c->numStats != 1) {
            State* s = findState(c, found.symbol);
            if (s == nullptr) {
                fail();
                return;
            }
            // s steps back with the swap, so that suffixState still names this symbol's state.
            if (s != stats(c) && s[0].freq >= s[-1].freq) {
                swapStates(s[0], s[-1]);
                --s;
            }
            if (s->freq < kMaxFreq - 9) {
                s->freq = static_cast<std::uint8_t>(s->freq + 2);
                c->summFreq = static_cast<std::uint16_t>(c->summFreq + 2);
            }
            suffixState = s;
        } else {
            State* s = c->oneState();
            if (s->freq < 32)
                ++s->freq;
            suffixState = s;
        }
    }

    // At full order a child of minContext_ would be too long, so foundState_ is skipped and
    // pointed at the child of the suffix instead.
    if (orderFall_ == 0) {
        Context* next = createSuccessors(true, suffixState);
        if (next == nullptr) {
            if (!failed_)
                restartWhenFull();
            return;
        }
        foundState_->setSuccessor(alloc_.ref(next));
        minContext_ = maxContext_ = next;
        return;
    }

    if (!alloc_.appendText(found.symbol)) {
        restartWhenFull();
        return;
    }
    // The position behind the appended symbol: the byte stored there next is what a context
    // created from it will predict.
    std::uint32_t successor = alloc_.textRef();
    std::uint32_t foundSuccessor = found.successor();
    if (foundSuccessor != 0) {
        if (foundSuccessor <= successor) { // still a text position: create its contexts
            Context* created = createSuccessors(false, suffixState);
            if (created == nullptr) {
                if (!failed_)
                    restartWhenFull();
                return;
            }
            foundSuccessor = alloc_.ref(created);
        }
        if (--orderFall_ == 0) {
            successor = foundSuccessor;
            if (maxContext_ != minContext_)
                alloc_.retractText();
        }
    } else {
        foundState_->setSuccessor(successor);
        foundSuccessor = alloc_.ref(minContext_);
    }

    // Add the symbol to every context that escaped on it.
    const unsigned ns = minContext_->numStats;
    // A binary minContext_ keeps state bytes in summFreq, but then nothing escaped and the loop
    // does not run: descend() stops only at contexts with more states than were masked.
    const std::uint32_t s0 = minContext_->summFreq - ns - (found.freq - 1u);
    for (Context* c = maxContext_; c != minContext_;) {
        const unsigned ns1 = c->numStats;
        if (ns1 != 1) {
            // A unit holds two states, so an even count has no free slot: 4 states fill 2 units
            // and a fifth needs a third.
            if ((ns1 & 1) == 0) {
                void* grown = alloc_.expandUnits(stats(c), ns1 >> 1);
                if (grown == nullptr) {
                    restartWhenFull();
                    return;
                }
                c->stats = alloc_.ref(grown);
            }
            c->summFreq = static_cast<std::uint16_t>(
                c->summFreq + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
        } else {
            // The single state occupies the bytes of summFreq and stats, so it must be copied out
            // before either is written.
            auto* s = static_cast<State*>(alloc_.allocUnits(0));
            if (s == nullptr) {
                restartWhenFull();
                return;
            }
            *s = *c->oneState();
            c->stats = alloc_.ref(s);
            if (s->freq < kMaxFreq / 4 - 1)
                s->freq = static_cast<std::uint8_t>(s->freq * 2);
            else
                s->freq = kMaxFreq - 4;
            c->summFreq = static_cast<std::uint16_t>(s->freq + initEsc_ + (ns > 3));
        }

        // The new frequency is 1 to 7. With found.freq 4, c->summFreq 10 and s0 20, cf is 128 and
        // sf 30; 128 is below 180, so it becomes 1 + 1 + 1 = 3.
        std::uint32_t cf = 2u * found.freq * (c->summFreq + 6u);
        const std::uint32_t sf = s0 + c->summFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->summFreq = static_cast<std::uint16_t>(c->summFreq + cf);
        }
        State* added = stats(c) + ns1;
        added->setSuccessor(successor);
        added->symbol = found.symbol;
        added->freq = static_cast<std::uint8_t>(cf);
        c->numStats = static_cast<std::uint16_t>(ns1 + 1);

        if (c->suffix == 0) {
            fail();
            return;
        }
        c = alloc_.at<Context>(c->suffix);
    }
    maxContext_ = minContext_ = alloc_.at<Context>(foundSuccessor);
}

// Halves the frequencies in minContext_ after moving the found state to the front, and keeps the
// states in descending order. Subtracting each old frequency from summFreq leaves the escape share
// in escFreq, which is halved too, rounding up.
void Model::rescale()
{
    Context* mc = minContext_;
    State* first = stats(mc);
    State* s = foundState_;
    {
        const State moved = *s;
        for (; s != first; --s)
            s[0] = s[-1];
        *s = moved;
    }
    unsigned escFreq = mc->summFreq - s->freq;
    // While the model is still growing (orderFall != 0) no state drops to zero.
    const unsigned adder = orderFall_ != 0;
    s->freq = static_cast<std::uint8_t>((s->freq + 4u + adder) >> 1);
    unsigned sumFreq = s->freq;

    const unsigned oldStats = mc->numStats;
    for (unsigned i = oldStats - 1; i != 0; --i) {
        ++s;
        escFreq -= s->freq;
        s->freq = static_cast<std::uint8_t>((s->freq + adder) >> 1);
        sumFreq += s->freq;
        if (s[0].freq > s[-1].freq) {
            const State moved = *s;
            State* t = s;
            do
                t[0] = t[-1];
            while (--t != first && moved.freq > t[-1].freq);
            *t = moved;
        }
    }

    // With adder 0 a frequency of 1 drops to zero. The sorting puts such states last, and each one
    // removed adds 1 to the escape share.
    if (s->freq == 0) {
        unsigned removed = 0;
        do
            ++removed;
        while ((--s)->freq == 0);
        escFreq += removed;
        mc->numStats = static_cast<std::uint16_t>(oldStats - removed);
        if (mc->numStats == 1) {
            State only = *first;
            // A binary context stores no escape share, so the frequency is halved until escFreq is
            // at most 1: 60 with escFreq 5 becomes 30, then 15.
            do {
                only.freq = static_cast<std::uint8_t>(only.freq - (only.freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            alloc_.freeUnits(first, (oldStats + 1) >> 1);
            foundState_ = mc->oneState();
            *foundState_ = only;
            return;
        }
        const unsigned oldUnits = (oldStats + 1) >> 1;
        const unsigned newUnits = (mc->numStats + 1u) >> 1;
        if (oldUnits != newUnits)
            mc->stats = alloc_.ref(alloc_.shrinkUnits(first, oldUnits, newUnits));
    }
    mc->summFreq = static_cast<std::uint16_t>(sumFreq + escFreq - (escFreq >> 1));
    foundState_ = stats(mc);
}

} // namespace formats::rar::ppmd
