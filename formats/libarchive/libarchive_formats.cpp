#include "formats/libarchive/libarchive_formats.h"

#include "formats/error.h"

namespace formats::libarchive {

bool isFormat(Format, storage::InputStream&)
{
    return false;
}

std::unique_ptr<Archive> open(Format, storage::InputStream&, const OpenOptions&)
{
    throw Error("not supported yet");
}

} // namespace formats::libarchive
