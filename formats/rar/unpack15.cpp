#include "formats/rar/unpack15.h"

#include "formats/error.h"

namespace formats::rar {

std::unique_ptr<Decoder> makeUnpack15(std::size_t)
{
    throw Error("unsupported compression version 15");
}

} // namespace formats::rar
