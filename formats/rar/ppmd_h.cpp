#include "formats/rar/ppmd_h.h"

#include "formats/error.h"

namespace formats::rar {

struct PpmdModelH::Impl {};

PpmdModelH::PpmdModelH() = default;
PpmdModelH::~PpmdModelH() = default;

void PpmdModelH::restart(int, std::size_t)
{
    throw Error("PPMd blocks are not supported yet");
}

bool PpmdModelH::ready() const
{
    return false;
}

void PpmdModelH::initDecoder(ByteInput&) {}

int PpmdModelH::decodeSymbol(ByteInput&)
{
    return -1;
}

} // namespace formats::rar
