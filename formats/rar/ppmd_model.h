#pragma once

// The context model of PPMd variant H, shared by the decoder and the test
// encoder. A coder walks the model with the steps below; the model updates
// itself the same way on both sides, only the range coder differs.
//
// Per symbol: in a context with several states the coder looks for the symbol
// among them (hitFirst / hit, else escapeFirst); in a binary context it codes
// one bit with binProbability() (binHit / binMiss). After an escape it goes
// down with descend(), codes against the unmasked states plus the escape
// frequency of makeEscFreq() and finishes with hitMasked or escapeMasked.

#include "formats/rar/ppmd_allocator.h"

#include <array>
#include <cstdint>

namespace formats::rar::ppmd {

inline constexpr unsigned kMaxFreq = 124;
inline constexpr unsigned kIntBits = 7;
inline constexpr unsigned kPeriodBits = 7;
inline constexpr unsigned kTotalBits = kIntBits + kPeriodBits;
inline constexpr unsigned kBinScale = 1u << kTotalBits;
inline constexpr unsigned kInterval = 1u << kIntBits;
inline constexpr int kMinOrder = 2;
inline constexpr int kMaxOrder = 255;

struct VELMOR_PPMD_MAY_ALIAS State {
    std::uint8_t symbol;
    std::uint8_t freq;
    std::uint16_t successorLow; // two halves: a state sits at offset 2 of a context
    std::uint16_t successorHigh;

    std::uint32_t successor() const { return successorLow | std::uint32_t{successorHigh} << 16; }
    void setSuccessor(std::uint32_t ref)
    {
        successorLow = static_cast<std::uint16_t>(ref);
        successorHigh = static_cast<std::uint16_t>(ref >> 16);
    }
};
static_assert(sizeof(State) == 6);

struct VELMOR_PPMD_MAY_ALIAS Context {
    std::uint16_t numStats;
    std::uint16_t summFreq; // with stats, the single state of a binary context
    std::uint32_t stats;
    std::uint32_t suffix;

    State* oneState() { return reinterpret_cast<State*>(&summFreq); }
};
static_assert(sizeof(Context) == kUnitSize);

// Secondary escape estimation: an adaptive escape frequency per situation.
struct See {
    std::uint16_t summ = 0;
    std::uint8_t shift = 0;
    std::uint8_t count = 0;

    unsigned mean()
    {
        const unsigned r = summ >> shift;
        summ = static_cast<std::uint16_t>(summ - r);
        return r + (r == 0);
    }
    void update()
    {
        if (shift < kPeriodBits && --count == 0) {
            summ = static_cast<std::uint16_t>(summ << 1);
            count = static_cast<std::uint8_t>(3 << shift++);
        }
    }
};

class Model {
public:
    Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Memory for the model, allocated once per size.
    void reserve(std::uint32_t memorySize) { alloc_.reserve(memorySize); }
    // A fresh model of the given order in the reserved memory.
    void start(int maxOrder);

    // Set when the model met a state it cannot be in; it is then unusable
    // until the next start().
    bool failed() const { return failed_; }
    // Restarts forced by full memory since start().
    unsigned restarts() const { return restarts_; }

    Context* minContext() const { return minContext_; }
    State* stats(const Context* c) const { return alloc_.at<State>(c->stats); }

    // Contexts with several states.
    void hitFirst()
    {
        State* s = stats(minContext_);
        prevSuccess_ = 2u * s->freq > minContext_->summFreq;
        runLength_ += prevSuccess_;
        minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
        foundState_ = s;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        if (s->freq > kMaxFreq)
            rescale();
        nextContext();
    }
    // s is a later state of minContext.
    void hit(State* s)
    {
        prevSuccess_ = 0;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
        foundState_ = s;
        if (s[0].freq > s[-1].freq) {
            swapStates(s[0], s[-1]);
            foundState_ = --s;
            if (s->freq > kMaxFreq)
                rescale();
        }
        nextContext();
    }
    void escapeFirst()
    {
        prevSuccess_ = 0;
        hiBitsFlag_ = hb2Flag_[foundState_->symbol];
        keep_.fill(0xFF);
        State* s = stats(minContext_);
        for (unsigned i = minContext_->numStats; i != 0; --i, ++s)
            keep_[s->symbol] = 0;
        numMasked_ = minContext_->numStats;
    }

    // Binary contexts: the probability of the single state, in kBinScale.
    std::uint16_t& binProbability()
    {
        const State* s = minContext_->oneState();
        hiBitsFlag_ = hb2Flag_[foundState_->symbol];
        // A binary context always has a suffix; the checks only keep a broken
        // model inside the tables.
        const unsigned suffixStats
            = minContext_->suffix != 0 ? alloc_.at<Context>(minContext_->suffix)->numStats : 256;
        // Bit 5 of the column: the run length is still negative.
        return binSumm_[(s->freq - 1u) & 127][prevSuccess_ + ns2BSIndx_[(suffixStats - 1) & 255] + hiBitsFlag_
                                              + 2 * hb2Flag_[s->symbol] + ((runLength_ >> 26) & 0x20)];
    }
    void binHit(std::uint16_t& probability)
    {
        probability = static_cast<std::uint16_t>(probability + kInterval - binMean(probability));
        State* s = minContext_->oneState();
        foundState_ = s;
        s->freq = static_cast<std::uint8_t>(s->freq + (s->freq < 128));
        prevSuccess_ = 1;
        ++runLength_;
        nextContext();
    }
    void binMiss(std::uint16_t& probability)
    {
        probability = static_cast<std::uint16_t>(probability - binMean(probability));
        initEsc_ = kExpEscape[probability >> 10];
        keep_.fill(0xFF);
        keep_[minContext_->oneState()->symbol] = 0;
        numMasked_ = 1;
        prevSuccess_ = 0;
    }

    // After an escape: the next shorter context with symbols not yet masked;
    // false past the order-0 context (damaged data).
    bool descend()
    {
        Context* c = minContext_;
        do {
            ++orderFall_;
            if (c->suffix == 0)
                return false;
            c = alloc_.at<Context>(c->suffix);
        } while (c->numStats == numMasked_);
        if (c->numStats < numMasked_)
            return false; // a suffix holds every symbol of its longer contexts
        minContext_ = c;
        return true;
    }
    // After descend(): how many states of minContext are not masked.
    unsigned unmaskedCount() const { return minContext_->numStats - numMasked_; }
    // The state's frequency, or 0 when its symbol is masked.
    unsigned unmaskedFreq(const State* s) const { return s->freq & keep_[s->symbol]; }
    // The escape estimate for minContext with its masked states left out.
    See* makeEscFreq(std::uint32_t& escFreq)
    {
        const Context* mc = minContext_;
        const unsigned numStats = mc->numStats;
        if (numStats != 256 && mc->suffix != 0) {
            const unsigned diff = numStats - numMasked_;
            const Context* suffix = alloc_.at<Context>(mc->suffix);
            See* see = &see_[ns2Indx_[diff - 1]]
                            [(static_cast<int>(diff) < static_cast<int>(suffix->numStats) - static_cast<int>(numStats))
                             + 2 * (mc->summFreq < 11 * numStats) + 4 * (numMasked_ > diff) + hiBitsFlag_];
            escFreq = see->mean();
            return see;
        }
        escFreq = 1;
        return &dummySee_;
    }
    void hitMasked(State* s, See* see)
    {
        see->update();
        foundState_ = s;
        s->freq = static_cast<std::uint8_t>(s->freq + 4);
        minContext_->summFreq = static_cast<std::uint16_t>(minContext_->summFreq + 4);
        if (s->freq > kMaxFreq)
            rescale();
        runLength_ = initRunLength_;
        updateModel();
    }
    // total: the escape frequency plus the unmasked states' frequencies.
    void escapeMasked(See* see, std::uint32_t total)
    {
        see->summ = static_cast<std::uint16_t>(see->summ + total);
        State* s = stats(minContext_);
        for (unsigned i = minContext_->numStats; i != 0; --i, ++s)
            keep_[s->symbol] = 0;
        numMasked_ = minContext_->numStats;
    }

private:
    static constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

    static unsigned binMean(unsigned probability) { return (probability + (1u << (kPeriodBits - 2))) >> kPeriodBits; }
    static void swapStates(State& a, State& b)
    {
        const State t = a;
        a = b;
        b = t;
    }
    void nextContext()
    {
        const std::uint32_t successor = foundState_->successor();
        if (orderFall_ == 0 && successor > alloc_.textRef())
            minContext_ = maxContext_ = alloc_.at<Context>(successor);
        else
            updateModel();
    }

    void restartModel();
    void restartWhenFull()
    {
        ++restarts_;
        restartModel();
    }
    void updateModel();
    void rescale();
    Context* createSuccessors(bool skip, State* suffixState);
    void fail() { failed_ = true; }
    State* findState(Context* c, std::uint8_t symbol) const
    {
        State* s = stats(c);
        for (State* end = s + c->numStats; s->symbol != symbol;)
            if (++s == end)
                return nullptr;
        return s;
    }

    SubAllocator alloc_;
    Context* minContext_ = nullptr;
    Context* maxContext_ = nullptr;
    State* foundState_ = nullptr;
    unsigned orderFall_ = 0;
    unsigned initEsc_ = 0;
    unsigned prevSuccess_ = 0;
    unsigned hiBitsFlag_ = 0;
    unsigned numMasked_ = 0;
    // Two's complement counts kept unsigned so they wrap instead of overflowing.
    std::uint32_t runLength_ = 0;
    std::uint32_t initRunLength_ = 0;
    int maxOrder_ = 0;
    bool failed_ = true;
    unsigned restarts_ = 0;

    // Per symbol 0xFF, or 0 once an escape has excluded it: masks by AND.
    std::array<std::uint8_t, 256> keep_{};
    std::array<std::uint8_t, 256> ns2Indx_{};
    std::array<std::uint8_t, 256> ns2BSIndx_{};
    std::array<std::uint8_t, 256> hb2Flag_{};
    See see_[25][16]{};
    See dummySee_{};
    std::uint16_t binSumm_[128][64]{};
};

} // namespace formats::rar::ppmd
