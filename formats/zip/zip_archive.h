#pragma once

#include "formats/archive.h"
#include "formats/zip/zip_directory.h"

#include <QByteArray>

#include <vector>

namespace formats::zip {

// A ZIP read by our own reader: the entry list comes from the central
// directory, and each entry is read at its own offset, so entries can be
// written in any order, each any number of times.
//
// A symbolic link writes its target text (its size is that text's length);
// a folder throws.
class ZipArchive final : public Archive {
public:
    enum class Kind { Regular, Directory, Symlink };
    struct Item {
        DirectoryRecord record;
        Kind kind = Kind::Regular;
        QByteArray linkText;  // a symbolic link's target, as written out
    };

    // `entries` and `items` match one to one.
    ZipArchive(storage::InputStream& stream, const OpenOptions& options, std::vector<Entry> entries,
               std::vector<Item> items);

    const std::vector<Entry>& entries() override { return entries_; }
    void writeEntry(const Entry& entry, storage::OutputStream& out) override;

private:
    void refuseUnwritable(std::size_t index) const;
    void copyData(std::size_t index, storage::OutputStream& out);
    void reportBytes(std::int64_t written);

    storage::InputStream& stream_;
    QByteArray password_;  // UTF-8
    bool hasPassword_ = false;
    std::vector<Entry> entries_;
    std::vector<Item> items_;
};

} // namespace formats::zip
