/*
 * Keeps a PPMd model and its range decoder behind one usable flag. restart() checks the
 * parameters, sizes the arena and builds the model; initDecoder() then loads the coder from the
 * input, and decodeSymbol() runs one symbol through both. A result of -1 clears the flag, so later
 * calls keep failing until a restart() succeeds.
 */
#include "formats/rar/ppmd_h.h"

#include "formats/error.h"
#include "formats/rar/ppmd_decode.h"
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
};

PpmdModelH::PpmdModelH()
    : impl_(std::make_unique<Impl>())
{
}

PpmdModelH::~PpmdModelH() = default;

void PpmdModelH::restart(int maxOrder, std::size_t memorySize)
{
    // Cleared first, so that a throw from the checks or from reserve() leaves decodeSymbol()
    // refusing to run on the old model.
    impl_->usable = false;
    if (maxOrder < ppmd::kMinOrder || maxOrder > ppmd::kMaxOrder)
        throw Error("PPMd block with an invalid model order " + std::to_string(maxOrder));
    if (memorySize < kMinMemory || memorySize > kMaxMemory)
        throw Error("PPMd block with an invalid memory size " + std::to_string(memorySize));
    // The cast loses nothing, as kMaxMemory is 2^28.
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
    const int symbol = ppmd::decodeSymbol(d.model, d.coder, in);
    if (symbol < 0)
        d.usable = false;
    return symbol;
}

} // namespace formats::rar
