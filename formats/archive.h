#pragma once

// The archive-format layer: exactly the operations the engine needs, over
// libarchive for 7z, TAR and GZip, over our own reader for RAR, and for ZIP
// over our own reader where it reads the archive, else libarchive.
// Every call is synchronous. Failures throw formats::Error (or storage::Error
// from the streams); a format test never throws for "not this format".

#include "platform/storage/streams.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace formats {

enum class Format { Rar, Zip, SevenZip, Tar, GZip };

struct Entry {
    QString key;            // path inside the archive, "/" or "\" between levels
    std::int64_t size = 0;  // declared uncompressed size
    bool isDirectory = false;
    bool isEncrypted = false;
    std::size_t index = 0;  // position in the entry list
};

struct OpenOptions {
    // None means no password was supplied; an empty text is a given password.
    std::optional<QString> password;
    // GZip only: the archive file's name, so that a member whose header has no
    // name is called after the archive without its ".gz", as gunzip does.
    QString archiveName;
};

// An opened archive. It never owns or closes the streams it reads; they must
// outlive it.
class Archive {
public:
    virtual ~Archive() = default;

    // Entries in archive order, always the same list. Throws on damaged headers.
    virtual const std::vector<Entry>& entries() = 0;

    // Writes the entry's content, decompressed and decrypted, into out, raising
    // the two events below while it reads. Throws when the entry cannot be
    // written (damaged data, failed integrity check, missing or wrong password,
    // a directory entry, an unsupported method). What was written before the
    // failure stays in out.
    virtual void writeEntry(const Entry& entry, storage::OutputStream& out) = 0;

    // RAR only: true when the main header carries the volume flag (every
    // volume of a set, the first included). Other formats answer false.
    virtual bool isVolume() const { return false; }

    // Raised inside writeEntry, on the writing thread: once as the entry begins,
    // then repeatedly with the running count of the entry's unpacked bytes.
    std::function<void(const Entry&)> onEntryBegins;
    std::function<void(std::int64_t bytesRead)> onBytesRead;
};

// Format test: true when the stream, read from its current position (the
// start of the file), holds an archive of that format. Leaves the stream at
// an unspecified position.
bool isFormat(Format format, storage::InputStream& stream);

// True when the stream, read from its current position, starts with the
// signature of the format (ZIP, 7z or GZip), intact or not: such a file is
// that format even where its format test fails, and opening it then throws.
// Leaves the stream at an unspecified position.
bool carriesSignature(Format format, storage::InputStream& stream);

// Opens one archive over one stream. Only RAR and ZIP take a password.
std::unique_ptr<Archive> open(Format format, storage::InputStream& stream, const OpenOptions& options = {});

// RAR only: one archive over volumes in exactly the given order.
std::unique_ptr<Archive> openRarVolumes(const std::vector<storage::InputStream*>& volumes,
                                        const OpenOptions& options = {});

} // namespace formats
