#pragma once

#include "formats/archive.h"
#include "formats/libarchive/reader.h"

#include <optional>
#include <vector>

namespace formats::libarchive {

// A ZIP, 7z, TAR or GZip archive read through libarchive, which only reads
// forwards: the entry list comes from one pass over the headers, and writes
// run a second pass that stays open and positioned, so writing the entries in
// order reads the archive once more; asking for an entry behind the current
// one starts that pass again from the stream's start.
//
// What a non-regular entry gives: a symbolic link writes its target text
// (its size is that text's length); a hard link writes the content of the
// earlier entry it names (and reports that entry's size) and throws when no
// earlier entry has that name; a device, FIFO or socket writes nothing; a
// folder throws.
class LibarchiveArchive final : public Archive {
public:
    // Reads the whole header list; throws when the stream is not the format
    // or a header is damaged.
    LibarchiveArchive(Format format, storage::InputStream& stream, const OpenOptions& options);

    const std::vector<Entry>& entries() override { return entries_; }
    void writeEntry(const Entry& entry, storage::OutputStream& out) override;

private:
    // Empty: an intact gzip file holding no data, which libarchive cannot open.
    enum class Kind { Regular, Directory, Symlink, Hardlink, DeviceOrFifo, Empty };
    struct Details {
        Kind kind = Kind::Regular;
        QString headerName;                  // the name libarchive gave, to recognise the entry again
        QByteArray linkText;                 // a symbolic link's target, UTF-8
        std::optional<std::size_t> linkedTo; // a hard link's earlier entry
        bool sizeRecorded = false;           // the archive states the size, not only the data
    };

    void readEntryList();
    void readHeaders();
    Details describe(archive_entry* header, const QString& key) const;
    // The entry whose data a hard link stands for, or the entry itself.
    std::size_t dataSource(std::size_t index) const;
    void refuseUnwritable(std::size_t index) const;
    void copyData(std::size_t index, storage::OutputStream& out);
    bool copyTarMember(std::size_t index, Reader& reader, storage::OutputStream& out);
    void copyGzip(std::size_t index, storage::OutputStream& out);
    Reader& readerAt(std::size_t index);
    void reportBytes(std::int64_t written);

    Format format_;
    storage::InputStream& stream_;
    OpenOptions options_;
    std::vector<Entry> entries_;
    std::vector<Details> details_;

    // A ZIP whose central directory libarchive refuses, read by its local headers.
    bool zipStreaming_ = false;
    std::unique_ptr<Reader> writer_;
    std::size_t writerNext_ = 0; // index of the header the writer reads next
    archive_entry* writerHeader_ = nullptr; // the one it read last, valid until it reads on
};

} // namespace formats::libarchive
