/*
 * Sends each request to the reader responsible for the format. RAR goes to the RAR reader
 * throughout; a ZIP is opened by our own reader first and by libarchive when that one returns
 * null; the rest goes to libarchive, including the ZIP format test. The tests consume the stream,
 * so a caller must seek back before opening it.
 */
#include "formats/archive.h"

#include "formats/libarchive/libarchive_formats.h"
#include "formats/rar/rar_archive.h"
#include "formats/zip/zip_reader.h"

#include <QByteArray>

namespace formats {

bool isFormat(Format format, storage::InputStream& stream)
{
    if (format == Format::Rar) {
        return rar::isRar(stream);
    }
    return libarchive::isFormat(format, stream);
}

bool carriesSignature(Format format, storage::InputStream& stream)
{
    static const QByteArray zip("PK\x03\x04", 4);
    static const QByteArray spannedZip("PK\x07\x08PK\x03\x04", 8);
    static const QByteArray sevenZip("7z\xbc\xaf\x27\x1c", 6);
    static const QByteArray gzip("\x1f\x8b\x08", 3);
    char head[8] = {};
    std::size_t got = 0;
    // One read may return less than was asked for, so this repeats until 8 bytes or the end of the
    // stream. A shorter file is compared by the bytes it has.
    while (got < sizeof head) {
        const std::size_t n = stream.read(head + got, sizeof head - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    const QByteArray start(head, static_cast<qsizetype>(got));
    switch (format) {
    case Format::Zip:
        return start.startsWith(zip) || start.startsWith(spannedZip);
    case Format::SevenZip:
        return start.startsWith(sevenZip);
    case Format::GZip:
        return start.startsWith(gzip);
    case Format::Rar:
    case Format::Tar:
        break;
    }
    return false;
}

std::unique_ptr<Archive> open(Format format, storage::InputStream& stream, const OpenOptions& options)
{
    if (format == Format::Rar) {
        return rar::open({&stream}, options);
    }
    if (format == Format::Zip) {
        // openZip may move the stream before it gives up, so libarchive is put back where it
        // began. An exception from openZip passes straight through, with no second attempt.
        const std::uint64_t start = stream.position();
        if (auto ours = zip::openZip(stream, options)) {
            return ours;
        }
        stream.seek(start);
    }
    return libarchive::open(format, stream, options);
}

std::unique_ptr<Archive> openRarVolumes(const std::vector<storage::InputStream*>& volumes, const OpenOptions& options)
{
    return rar::open(volumes, options);
}

} // namespace formats
