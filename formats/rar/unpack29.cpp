#include "formats/rar/unpack29.h"

#include "formats/error.h"

namespace formats::rar {

std::unique_ptr<Decoder> makeUnpack29(std::size_t)
{
    throw Error("unsupported compression version 29");
}

} // namespace formats::rar
