/*
 * Routes each call by format: RAR goes to our own reader, and the other formats go to libarchive.
 * A single RAR is opened as a list of one volume, so both ways of opening RAR share one path.
 */
#include "formats/archive.h"

#include "formats/libarchive/libarchive_formats.h"
#include "formats/rar/rar_archive.h"

namespace formats {

bool isFormat(Format format, storage::InputStream& stream)
{
    if (format == Format::Rar) {
        return rar::isRar(stream);
    }
    return libarchive::isFormat(format, stream);
}

std::unique_ptr<Archive> open(Format format, storage::InputStream& stream, const OpenOptions& options)
{
    if (format == Format::Rar) {
        return rar::open({&stream}, options);
    }
    return libarchive::open(format, stream, options);
}

std::unique_ptr<Archive> openRarVolumes(const std::vector<storage::InputStream*>& volumes, const OpenOptions& options)
{
    return rar::open(volumes, options);
}

} // namespace formats
