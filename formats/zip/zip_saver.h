#pragma once

#include "formats/zip/deflate_pool.h"
#include "formats/zip/zip_records.h"
#include "formats/zip/zip_writer.h"

#include <QString>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace formats::zip {

struct ZipSource {
    QString key;       // for messages
    std::string name;  // the key's bytes as stored: UTF-8, unless utf8 is false
    bool utf8 = true;  // sets the UTF-8 flag
    storage::InputStream* stream = nullptr;
};

// One save of a whole archive. The calling thread reads every stream in
// order, a block at a time, hands the blocks to the deflate pool and writes
// the results in the order read, so the archive's bytes depend only on the
// input and the clock. At most a few blocks per thread are in flight.
class ZipSaver {
public:
    ZipSaver(const ZipWriterOptions& options, storage::OutputStream& out);
    void save(const std::vector<ZipSource>& sources);

private:
    // Where a block belongs; parallel to the job's blocks.
    struct Piece {
        std::size_t entry = 0;
        bool firstBlock = false;
        bool zip64 = false;  // decided at the first block of a multi-block entry
    };

    struct Job {
        DeflateJob deflate;
        std::vector<Piece> pieces;  // one per block
    };

    // The entry whose blocks are being written.
    struct Current {
        std::uint64_t offset = 0;
        EntryTime time;
        bool descriptor = false;
        bool zip64 = false;
        std::uint32_t crc = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
    };

    void readEntry(std::size_t index, const ZipSource& source);
    void fill(RawBytes& buffer, const ZipSource& source);
    void addBlock(const Piece& piece, bool lastBlock);
    void submitOpenJob();
    std::unique_ptr<Job> takeJob();
    void writeFront();
    void writeBlock(const Piece& piece, const DeflateJob& job, const DeflateBlock& block);
    void write(const void* data, std::size_t size);

    const ZipWriterOptions& options_;
    storage::OutputStream& out_;
    const std::vector<ZipSource>* sources_ = nullptr;
    std::uint16_t flags_ = 0;
    std::size_t maxInFlight_ = 0;
    std::uint64_t written_ = 0;  // offset of the next byte in the output file
    Current current_;
    Bytes header_;
    Bytes directory_;
    std::uint64_t directoryEntries_ = 0;

    RawBytes block_;       // just read
    RawBytes lookahead_;   // read past a full block, to see whether the entry goes on
    RawBytes dictionary_;  // the end of the block before block_ in the same entry
    RawBytes nextDictionary_;

    // The pool borrows jobs owned here, so it is declared after them and
    // stopped first on every way out.
    std::unique_ptr<Job> openJob_;  // being filled, not yet submitted
    std::deque<std::unique_ptr<Job>> inFlight_;
    std::vector<std::unique_ptr<Job>> spare_;
    DeflatePool pool_;
};

} // namespace formats::zip
