#include "formats/libarchive/reader.h"

#include "formats/error.h"
#include "formats/libarchive/seven_zip_bounds.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace formats::libarchive {

namespace {

// An empty ZIP is its end record alone, which the central directory reader
// does not take.
bool isEmptyZip(storage::InputStream& stream, std::uint64_t base)
{
    constexpr char kEndRecord[] = {'P', 'K', 5, 6};
    char head[sizeof kEndRecord] = {};
    stream.seek(base);
    std::size_t got = 0;
    while (got < sizeof head) {
        const std::size_t n = stream.read(head + got, sizeof head - got);
        if (n == 0) {
            return false;
        }
        got += n;
    }
    return std::equal(std::begin(head), std::end(head), std::begin(kEndRecord));
}

// A TAR whose first block is zeros has ended before its first entry; it is
// an empty TAR only when the rest is padding too. Disk and ISO images often
// start with zeros and are no TAR.
bool isZeroStartWithData(storage::InputStream& stream, std::uint64_t base)
{
    constexpr std::size_t kBlock = 512;
    std::vector<char> buffer(64 * 1024);
    stream.seek(base);
    std::uint64_t seen = 0;
    for (;;) {
        const std::size_t n = stream.read(buffer.data(), buffer.size());
        if (n == 0) {
            return false;
        }
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(n);
        const auto nonZero = std::find_if(buffer.begin(), end, [](char c) { return c != 0; });
        if (nonZero != end) {
            // Within the first block it is a header, not a zero start.
            return seen + static_cast<std::uint64_t>(nonZero - buffer.begin()) >= kBlock;
        }
        seen += n;
    }
}

int configure(archive* reader, Format format, storage::InputStream& stream, std::uint64_t base, bool zipStreaming)
{
    switch (format) {
    case Format::Zip:
        // The central directory reader: it needs the end record, so a ZIP cut
        // short fails instead of being read as far as it goes, and it knows
        // the sizes of entries written with data descriptors.
        if (zipStreaming || isEmptyZip(stream, base)) {
            return archive_read_support_format_zip_streamable(reader);
        }
        return archive_read_support_format_zip_seekable(reader);
    case Format::SevenZip:
        return archive_read_support_format_7zip(reader);
    case Format::Tar:
        return archive_read_support_format_tar(reader);
    case Format::GZip: {
        // Appended rather than bid for, so exactly one gzip layer is removed
        // (a .gz of a .gz gives the inner .gz, as gunzip does).
        const int result = archive_read_append_filter(reader, ARCHIVE_FILTER_GZIP);
        if (result < ARCHIVE_WARN) {
            return result;
        }
        return archive_read_support_format_raw(reader);
    }
    case Format::Rar:
        break;
    }
    return ARCHIVE_FATAL;
}

} // namespace

const char* formatName(Format format)
{
    switch (format) {
    case Format::Zip:
        return "ZIP";
    case Format::SevenZip:
        return "7z";
    case Format::Tar:
        return "TAR";
    case Format::GZip:
        return "GZip";
    case Format::Rar:
        return "RAR";
    }
    return "unknown";
}

Reader::Reader(Format format, storage::InputStream& stream, std::uint64_t base,
               const std::optional<QString>& password, bool zipStreaming)
    : source_(std::make_unique<StreamSource>(stream, base)), archive_(archive_read_new())
{
    if (!archive_) {
        throw Error("cannot create an archive reader");
    }
    if (configure(archive_.get(), format, stream, base, zipStreaming) < ARCHIVE_WARN) {
        fail(std::string("cannot set up a reader for ") + formatName(format));
    }
    if (password && !password->isEmpty()) {
        if (archive_read_add_passphrase(archive_.get(), password->toUtf8().constData()) != ARCHIVE_OK) {
            fail("cannot hand over the password");
        }
    }
    if (format == Format::SevenZip) {
        checkSevenZipBounds(stream, base);
    }
    if (format == Format::Tar && isZeroStartWithData(stream, base)) {
        throw Error("not a TAR archive: zeros followed by other data");
    }
    if (source_->open(archive_.get()) < ARCHIVE_WARN) {
        fail(std::string("not a ") + formatName(format) + " archive");
    }
    // The raw reader takes anything; only a real gzip layer makes it GZip.
    if (format == Format::GZip && archive_filter_code(archive_.get(), 0) != ARCHIVE_FILTER_GZIP) {
        throw Error("not a GZip file");
    }
}

archive_entry* Reader::nextHeader()
{
    archive_entry* entry = nullptr;
    const int result = archive_read_next_header(archive_.get(), &entry);
    if (result == ARCHIVE_EOF) {
        return nullptr;
    }
    // A warning here is about a name that the locale cannot show; the
    // header itself was read.
    if (result < ARCHIVE_WARN || entry == nullptr) {
        fail("cannot read the archive's headers");
    }
    return entry;
}

DataBlock Reader::readBlock()
{
    DataBlock block;
    la_int64_t offset = 0;
    const int result = archive_read_data_block(archive_.get(), &block.data, &block.size, &offset);
    block.offset = offset;
    if (result == ARCHIVE_EOF) {
        block.end = true;
        block.size = 0;
        return block;
    }
    if (result < ARCHIVE_WARN) {
        fail("cannot read the entry's data");
    }
    block.damaged = result == ARCHIVE_WARN;
    if (block.data == nullptr) {
        block.size = 0;
    }
    return block;
}

std::uint64_t Reader::headerPosition()
{
    const la_int64_t position = archive_read_header_position(archive_.get());
    if (position < 0) {
        fail("cannot tell where the entry's header is");
    }
    return static_cast<std::uint64_t>(position);
}

void Reader::skipData()
{
    if (archive_read_data_skip(archive_.get()) < ARCHIVE_WARN) {
        fail("cannot read the entry's data");
    }
}

void Reader::fail(const std::string& what)
{
    source_->rethrowPending();
    const char* reason = archive_error_string(archive_.get());
    throw Error(reason ? what + ": " + reason : what);
}

} // namespace formats::libarchive
