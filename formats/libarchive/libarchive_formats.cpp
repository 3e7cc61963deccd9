#include "formats/libarchive/libarchive_formats.h"

#include "formats/error.h"
#include "formats/libarchive/gzip_member.h"
#include "formats/libarchive/libarchive_archive.h"
#include "formats/libarchive/reader.h"

namespace formats::libarchive {

bool isFormat(Format format, storage::InputStream& stream)
{
    if (format == Format::Rar) {
        return false;
    }
    const std::uint64_t start = stream.position();
    bool matches = false;
    try {
        // Opening runs libarchive's bid for this one format (and for GZip
        // the check that a gzip layer was found).
        Reader reader(format, stream, start);
        matches = true;
    } catch (const Error&) {
        matches = format == Format::GZip && isEmptyGzip(stream, start);
    }
    stream.seek(start);
    return matches;
}

std::unique_ptr<Archive> open(Format format, storage::InputStream& stream, const OpenOptions& options)
{
    if (format == Format::Rar) {
        throw Error("RAR is not read through libarchive");
    }
    return std::make_unique<LibarchiveArchive>(format, stream, options);
}

} // namespace formats::libarchive
