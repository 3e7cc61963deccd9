#include "formats/rar/unpack20.h"

#include "formats/error.h"

namespace formats::rar {

std::unique_ptr<Decoder> makeUnpack20(std::size_t)
{
    throw Error("unsupported compression version 20");
}

} // namespace formats::rar
