#include "formats/rar/rar_archive.h"

#include "formats/error.h"

namespace formats::rar {

bool isRar(storage::InputStream&)
{
    return false;
}

std::unique_ptr<Archive> open(const std::vector<storage::InputStream*>&, const OpenOptions&)
{
    throw Error("RAR archives are not supported yet");
}

} // namespace formats::rar
