#include "formats/zip/zip_reader.h"

namespace formats::zip {

std::unique_ptr<Archive> openZip(storage::InputStream& /*stream*/, const OpenOptions& /*options*/)
{
    return nullptr;
}

} // namespace formats::zip
