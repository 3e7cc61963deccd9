#pragma once

// Writing a new ZIP archive: entries are collected in memory as (name, stream)
// pairs and the whole archive is written by one synchronous save().

#include "platform/storage/streams.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace formats {

namespace zip {
struct ZipSource;
}

struct ZipWriterOptions {
    // zlib's compression level, 1 (fastest) to 9 (smallest).
    int level = 6;
    // Threads that deflate; 0 means one per hardware thread. The archive's
    // bytes do not depend on it.
    unsigned threads = 0;
    // Stamps each entry as save() writes its header, called on the thread
    // that called save(); empty means the system clock. Tests fix it to
    // compare archives byte for byte.
    std::function<std::chrono::system_clock::time_point()> clock;
};

// A new, empty ZIP archive. Every entry is a file compressed with Deflate,
// named in UTF-8 (general-purpose bit 11 set on every entry), stamped with the
// local time at which it is written; no folder entries are made. Zip64
// records appear only where a size, an offset or the entry count needs them.
class ZipWriter {
public:
    // Throws formats::Error for a level outside 1..9.
    explicit ZipWriter(ZipWriterOptions options = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds a file named key ("/" between levels) whose content is read from
    // stream, which must be readable from its current position (its start)
    // and stay alive until save() returns; the archive never closes it.
    // Throws formats::Error, leaving the archive as it was, when stream is
    // null, when the key is empty, not valid text, holds NUL, starts or ends
    // with "/", has an empty, "." or ".." level, or is longer than 65535 bytes
    // in UTF-8, when a key already added equals it exactly,
    // and after save() or close().
    void addEntry(const QString& key, storage::InputStream* stream);

    // Writes the whole archive into out, entries in the order added, each
    // stream read once, on the calling thread, from where it stands to its
    // end; sizes and CRCs are those of the bytes read, whatever the stream's
    // size() said (asked only for a file over 1 MiB, as a hint whether it may
    // need 64-bit sizes). Offsets count from the start of out's file (a new
    // file's is at length 0). out is flushed and stays open. Callable once.
    // Throws formats::Error when a stream cannot be read or out cannot be
    // written (what was written stays in out), when a file grows past 4 GiB
    // while it is read although it was smaller at its start, and after
    // save() or close().
    void save(storage::OutputStream& out);

    // Forgets every entry and its stream. Idempotent; the destructor calls it.
    void close();

    std::size_t entryCount() const;

private:
    enum class State { Open, Saved, Closed };

    void checkOpen(const char* operation) const;

    ZipWriterOptions options_;
    std::vector<zip::ZipSource> entries_;
    QSet<QString> keys_;
    State state_ = State::Open;
};

} // namespace formats
