#include "formats/libarchive/libarchive_archive.h"

#include "formats/decode_ahead.h"
#include "formats/error.h"
#include "formats/libarchive/entry_names.h"
#include "formats/libarchive/gzip_inflater.h"
#include "formats/libarchive/gzip_member.h"
#include "formats/libarchive/tar_data_offset.h"
#include "formats/libarchive/zip_overlap.h"
#include "platform/storage/copy_range.h"
#include "platform/storage/file_names.h"

#include <QHash>

#include <algorithm>

namespace formats::libarchive {

namespace {

std::string quoted(const QString& key)
{
    return "\"" + key.toStdString() + "\"";
}

} // namespace

LibarchiveArchive::LibarchiveArchive(Format format, storage::InputStream& stream, const OpenOptions& options)
    : format_(format), stream_(stream), options_(options)
{
    // Only ZIP decrypts; a password for another format is not libarchive's concern.
    if (format_ != Format::Zip) {
        options_.password.reset();
    } else {
        checkZipEntriesApart(stream_, 0);
    }
    readEntryList();
}

void LibarchiveArchive::readEntryList()
{
    if (format_ == Format::GZip && isEmptyGzip(stream_, 0)) {
        // libarchive finds no data to read in it; gzip writes an empty file.
        Entry entry;
        const QByteArray stored = gzipHeaderName(stream_, 0);
        entry.key = stored.isEmpty() ? nameWithoutGzipExtension(options_.archiveName)
                                     : decodeName(nullptr, stored.constData(), format_);
        entries_.push_back(entry);
        Details details;
        details.kind = Kind::Empty;
        details.headerName = entry.key;
        details_.push_back(details);
        return;
    }
    try {
        readHeaders();
    } catch (const Error& refused) {
        if (format_ != Format::Zip) {
            throw;
        }
        // The central directory reader refuses some ZIPs that the local
        // headers describe well. Only where its end record is found: a ZIP
        // cut short must fail, not be read as far as it goes.
        entries_.clear();
        details_.clear();
        try {
            Reader directory(format_, stream_, 0, options_.password);
            zipStreaming_ = true;
            readHeaders();
        } catch (const Error&) {
            throw refused;
        }
    }
}

void LibarchiveArchive::readHeaders()
{
    Reader reader(format_, stream_, 0, options_.password, zipStreaming_);
    QHash<QString, std::size_t> lastByKey; // for hard links, which name an earlier entry
    while (archive_entry* header = reader.nextHeader()) {
        Entry entry;
        entry.index = entries_.size();
        const QString name =
            decodeName(archive_entry_pathname_utf8(header), archive_entry_pathname(header), format_);
        entry.key = name;
        if (format_ == Format::GZip && !gzipHeaderHasName(stream_, 0)) {
            entry.key = nameWithoutGzipExtension(options_.archiveName);
        }
        Details details = describe(header, entry.key);
        details.headerName = name;
        entry.size = archive_entry_size_is_set(header) ? std::max<la_int64_t>(0, archive_entry_size(header)) : 0;
        details.sizeRecorded = archive_entry_size_is_set(header) != 0;
        if (format_ == Format::GZip) {
            // libarchive declares no size for gzip data; the trailer knows it.
            entry.size = gzipDeclaredSize(stream_, 0);
        }
        entry.isDirectory = details.kind == Kind::Directory;
        entry.isEncrypted = archive_entry_is_encrypted(header) != 0;
        if (details.kind == Kind::Symlink) {
            entry.size = details.linkText.size();
        } else if (details.kind == Kind::Hardlink) {
            const QString target =
                decodeName(archive_entry_hardlink_utf8(header), archive_entry_hardlink(header), format_);
            if (const auto found = lastByKey.constFind(target); found != lastByKey.cend()) {
                details.linkedTo = *found;
                entry.size = entries_[*found].size;
            }
        }
        lastByKey.insert(entry.key, entry.index);
        if (archive_entry_sparse_count(header) > 0) {
            // libarchive skips a sparse entry by its map, which can end
            // elsewhere than its data does; reading the data lands where the
            // write pass will.
            while (!reader.readBlock().end) {
            }
        }
        entries_.push_back(std::move(entry));
        details_.push_back(std::move(details));
    }
}

LibarchiveArchive::Details LibarchiveArchive::describe(archive_entry* header, const QString& key) const
{
    Details details;
    const auto type = archive_entry_filetype(header);
    if (type == AE_IFDIR || key.endsWith(QLatin1Char('/'))) {
        details.kind = Kind::Directory;
    } else if (archive_entry_hardlink(header) != nullptr) {
        details.kind = Kind::Hardlink;
    } else if (type == AE_IFLNK) {
        details.kind = Kind::Symlink;
        details.linkText = storage::fileNameBytes(
            decodeName(archive_entry_symlink_utf8(header), archive_entry_symlink(header), format_));
    } else if (type == AE_IFREG || type == 0) {
        details.kind = Kind::Regular;
    } else {
        details.kind = Kind::DeviceOrFifo;
    }
    return details;
}

// Follows a chain such as 5 to 3 to 0 and returns 0. An entry that is no link, or a link without a
// target, returns its own index.
std::size_t LibarchiveArchive::dataSource(std::size_t index) const
{
    // Each link names a strictly earlier entry, so this ends.
    while (details_[index].kind == Kind::Hardlink && details_[index].linkedTo) {
        index = *details_[index].linkedTo;
    }
    return index;
}

void LibarchiveArchive::refuseUnwritable(std::size_t index) const
{
    const Entry& entry = entries_[index];
    const Details& details = details_[index];
    if (details.kind == Kind::Directory) {
        throw Error(quoted(entry.key) + " is a folder, not a file");
    }
    if (details.kind == Kind::Hardlink && !details.linkedTo) {
        throw Error(quoted(entry.key) + " is a hard link to a file that is not in the archive before it");
    }
    // The encryption tests below concern regular entries. A hard link passes here, which is why
    // writeEntry calls this a second time for the entry that holds the data.
    if (details.kind != Kind::Regular || !entry.isEncrypted) {
        return;
    }
    // libarchive's 7z reader cannot decrypt, and trying leaves the reader unusable.
    if (format_ == Format::SevenZip) {
        throw Error(quoted(entry.key) + " is encrypted; encrypted 7z entries cannot be read");
    }
    if (!options_.password) {
        throw Error(quoted(entry.key) + " is encrypted and no password was given");
    }
    // libarchive takes no empty password, and no entry opens with one.
    if (options_.password->isEmpty()) {
        throw Error("the password does not open " + quoted(entry.key));
    }
}

void LibarchiveArchive::writeEntry(const Entry& entry, storage::OutputStream& out)
{
    if (entry.index >= entries_.size() || entries_[entry.index].key != entry.key) {
        throw Error("the entry " + quoted(entry.key) + " is not part of this archive");
    }
    const std::size_t index = entry.index;
    refuseUnwritable(index);
    const std::size_t source = dataSource(index);
    refuseUnwritable(source);

    if (onEntryBegins) {
        onEntryBegins(entries_[index]);
    }
    switch (details_[source].kind) {
    case Kind::Symlink: {
        const QByteArray& text = details_[source].linkText;
        if (!text.isEmpty()) {
            out.write(text.constData(), static_cast<std::size_t>(text.size()));
            reportBytes(text.size());
        }
        break;
    }
    case Kind::Regular:
        if (format_ == Format::GZip) {
            copyGzip(source, out);
        } else {
            copyData(source, out);
        }
        break;
    case Kind::Empty:
    case Kind::DeviceOrFifo:
    case Kind::Directory:
    case Kind::Hardlink:
        break;
    }
}

void LibarchiveArchive::copyData(std::size_t index, storage::OutputStream& out)
{
    const Entry& entry = entries_[index];
    std::int64_t written = 0;
    try {
        Reader& reader = readerAt(index);
        if (copyTarMember(index, reader, out)) {
            return;
        }
        for (;;) {
            const DataBlock block = reader.readBlock();
            if (block.offset > written) {
                // A hole in a sparse entry; it may not reach past the declared size.
                if (block.offset > entry.size) {
                    throw Error("a hole in the data reaches past the entry's size");
                }
                // Kept as a hole: a few KiB declaring many GiB must not fill the disk.
                out.writeZeros(static_cast<std::uint64_t>(block.offset - written));
                written = block.offset;
                reportBytes(written);
            } else if (block.offset < written && block.size > 0) {
                throw Error("the data blocks overlap");
            }
            if (block.end) {
                break;
            }
            if (block.size > 0) {
                out.write(block.data, block.size);
                written += static_cast<std::int64_t>(block.size);
                reportBytes(written);
            }
            if (block.damaged) {
                reader.fail("the data is damaged");
            }
        }
    } catch (const Error& error) {
        writer_.reset();
        // A ZIP entry recorded as empty whose decoder cannot even start (an
        // empty LZMA stream with its end marker): its content is what the
        // directory records, nothing, as unzip and 7-Zip read it.
        if (format_ == Format::Zip && written == 0 && entry.size == 0 && details_[index].sizeRecorded
            && !entry.isEncrypted) {
            return;
        }
        throw Error("cannot write " + quoted(entry.key) + ": " + error.what());
    } catch (...) {
        writer_.reset();
        throw;
    }
}

bool LibarchiveArchive::copyTarMember(std::size_t index, Reader& reader, storage::OutputStream& out)
{
    // A plain member's data lies in the archive as it is: the range copy takes
    // it straight from the archive file, and libarchive moves past it unread.
    archive_entry* header = writerHeader_;
    const std::int64_t size = entries_[index].size;
    if (format_ != Format::Tar || size <= 0 || header == nullptr || archive_entry_sparse_count(header) > 0
        || archive_entry_size(header) != size) {
        return false;
    }
    const char* name = archive_entry_pathname(header);
    const char* utf8Name = archive_entry_pathname_utf8(header);
    const TarMember member{QByteArray(name ? name : ""), QByteArray(utf8Name ? utf8Name : ""), size};
    const auto offset = tarDataOffset(stream_, reader.headerPosition(), member);
    // A member cut short fails as libarchive reports it.
    if (!offset || *offset + static_cast<std::uint64_t>(size) > stream_.size()) {
        return false;
    }
    storage::copyRange(stream_, *offset, static_cast<std::uint64_t>(size), out,
                       [this](std::uint64_t copied) { reportBytes(static_cast<std::int64_t>(copied)); });
    reader.skipData();
    return true;
}

void LibarchiveArchive::copyGzip(std::size_t index, storage::OutputStream& out)
{
    // libarchive's gzip filter inflates with zlib and checks no trailer; ISA-L
    // inflates several times faster and checks every member. The declared
    // size (the last trailer's, modulo 4 GiB) only decides whether decoding
    // runs ahead of the writes.
    try {
        GzipInflater inflater(stream_, 0);
        copyDecoded([&](unsigned char* data, std::size_t size) { return inflater.read(data, size); },
                    static_cast<std::uint64_t>(std::max<std::int64_t>(entries_[index].size, 0)), stream_.size(), out,
                    [this](std::int64_t written) { reportBytes(written); });
    } catch (const Error& error) {
        throw Error("cannot write " + quoted(entries_[index].key) + ": " + error.what());
    }
}

Reader& LibarchiveArchive::readerAt(std::size_t index)
{
    if (!writer_ || index < writerNext_) {
        writer_.reset();
        writer_ = std::make_unique<Reader>(format_, stream_, 0, options_.password, zipStreaming_);
        writerNext_ = 0;
    }
    while (writerNext_ <= index) {
        archive_entry* header = writer_->nextHeader();
        writerHeader_ = header;
        if (header == nullptr) {
            throw Error("the archive ended before the entry; has the file changed?");
        }
        if (writerNext_ == index
            && decodeName(archive_entry_pathname_utf8(header), archive_entry_pathname(header), format_)
                   != details_[index].headerName) {
            throw Error("the archive no longer matches its entry list; has the file changed?");
        }
        ++writerNext_;
    }
    return *writer_;
}

void LibarchiveArchive::reportBytes(std::int64_t written)
{
    // Calling an empty std::function would throw, so a caller that sets no handler is allowed for
    // here.
    if (onBytesRead) {
        onBytesRead(written);
    }
}

} // namespace formats::libarchive
