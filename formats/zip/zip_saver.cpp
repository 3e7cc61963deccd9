#include "formats/zip/zip_saver.h"

#include "formats/error.h"
#include "platform/storage/error.h"

#include <zlib.h>

#include <algorithm>
#include <thread>

namespace formats::zip {

namespace {

constexpr std::size_t kBlockSize = std::size_t(1) << 20;
constexpr std::size_t kDictionarySize = 32 * 1024;
// Small files travel together, up to a block's worth of input per job.
constexpr std::size_t kBatchBytes = kBlockSize;
// Empty files add nothing to the byte total, so the number of blocks needs its own limit.
constexpr std::size_t kBatchBlocks = 256;
// One job being deflated and about one waiting per thread.
constexpr std::size_t kJobsPerThread = 2;

// A file whose size, as the stream states it at the start, comes this close
// to 4 GiB may end up past it once read or deflated (stored blocks add a few
// bytes per 64 KiB), so its local header is made ready for 64-bit sizes.
constexpr std::uint64_t kZip64Margin = std::uint64_t(4) << 20;

unsigned threadCount(const ZipWriterOptions& options)
{
    if (options.threads > 0) {
        return options.threads;
    }
    // hardware_concurrency() may return 0 when it cannot tell.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Bits 1 and 2 tell readers how hard Deflate worked.
std::uint16_t levelFlags(int level)
{
    if (level >= 8) {
        return 0x0002;
    }
    if (level == 2) {
        return 0x0004;
    }
    if (level == 1) {
        return 0x0006;
    }
    return 0;
}

// A name that is not UTF-8 (a file named in Latin-1) is stored as its bytes
// without the UTF-8 flag, as zippers store names of the local code page.
std::uint16_t nameFlags(const ZipSource& source, std::uint16_t flags)
{
    return source.utf8 ? flags : static_cast<std::uint16_t>(flags & ~kFlagUtf8);
}

std::string quoted(const QString& key)
{
    return "\"" + key.toStdString() + "\"";
}

} // namespace

// With 4 threads, maxInFlight_ is 2 * 4 + 1 = 9 jobs.
ZipSaver::ZipSaver(const ZipWriterOptions& options, storage::OutputStream& out)
    : options_(options),
      out_(out),
      flags_(kFlagUtf8 | levelFlags(options.level)),
      maxInFlight_(kJobsPerThread * threadCount(options) + 1),
      pool_(threadCount(options), options.level)
{
}

void ZipSaver::save(const std::vector<ZipSource>& sources)
{
    sources_ = &sources;
    // Offsets in the headers start from the length the output reports, not from zero.
    written_ = out_.length();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        readEntry(i, sources[i]);
    }
    submitOpenJob();
    while (!inFlight_.empty()) {
        writeFront();
    }
    // Taken before write() moves written_ past the directory.
    const std::uint64_t directoryOffset = written_;
    write(directory_.data(), directory_.size());
    Bytes end;
    appendEndRecords(end, directoryEntries_, directory_.size(), directoryOffset);
    write(end.data(), end.size());
    try {
        out_.flush();
    } catch (const storage::Error& error) {
        throw Error(std::string("cannot write the archive: ") + error.what());
    }
}

void ZipSaver::readEntry(std::size_t index, const ZipSource& source)
{
    fill(block_, source);
    bool firstBlock = true;
    for (;;) {
        // Only a full block leaves open whether more follows.
        bool more = false;
        if (block_.size() == kBlockSize) {
            fill(lookahead_, source);
            more = !lookahead_.empty();
        }
        Piece piece {index, firstBlock, false};
        if (firstBlock && more) {
            // The header goes out before the size is known; the stream's own
            // size is the only hint whether 64-bit sizes may be needed.
            std::uint64_t hint = 0;
            try {
                hint = source.stream->size();
            } catch (const storage::Error& error) {
                throw Error("cannot read " + quoted(source.key) + ": " + error.what());
            }
            piece.zip64 = hint >= kMax32 - kZip64Margin;
        }
        if (more) {
            nextDictionary_.clear();
            nextDictionary_.append(block_.end() - kDictionarySize, kDictionarySize);
        }
        addBlock(piece, !more);
        if (!more) {
            return;
        }
        dictionary_.swap(nextDictionary_);
        block_.swap(lookahead_);
        firstBlock = false;
    }
}

void ZipSaver::fill(RawBytes& buffer, const ZipSource& source)
{
    buffer.clear();
    buffer.resize(kBlockSize);
    std::size_t filled = 0;
    try {
        // read() may return less than asked; 0 is taken as the end of the stream.
        while (filled < kBlockSize) {
            const std::size_t n = source.stream->read(buffer.data() + filled, kBlockSize - filled);
            if (n == 0) {
                break;
            }
            if (n > kBlockSize - filled) {
                throw Error("cannot read " + quoted(source.key) + ": the stream returned more than asked");
            }
            filled += n;
        }
    } catch (const storage::Error& error) {
        throw Error("cannot read " + quoted(source.key) + ": " + error.what());
    }
    buffer.resize(filled);
}

// Takes block_ (leaving it with a spare buffer) and dictionary_ as they are.
void ZipSaver::addBlock(const Piece& piece, bool lastBlock)
{
    const std::size_t size = block_.size();
    if (openJob_ &&
        (openJob_->deflate.input.size() + size > kBatchBytes || openJob_->pieces.size() >= kBatchBlocks)) {
        submitOpenJob();
    }
    if (!openJob_) {
        openJob_ = takeJob();
    }
    DeflateJob& job = openJob_->deflate;
    DeflateBlock block;
    block.inputOffset = job.input.size();
    block.inputSize = size;
    block.lastBlock = lastBlock;
    if (!piece.firstBlock) {
        block.dictionaryOffset = job.dictionaries.size();
        block.dictionarySize = dictionary_.size();
        job.dictionaries.append(dictionary_.data(), dictionary_.size());
    }
    // A full block is a job of its own: hand its buffer over instead of copying.
    if (job.input.empty() && size == kBlockSize) {
        job.input.swap(block_);
    } else {
        job.input.append(block_.data(), size);
    }
    job.blocks.push_back(block);
    openJob_->pieces.push_back(piece);
}

void ZipSaver::submitOpenJob()
{
    if (!openJob_) {
        return;
    }
    while (inFlight_.size() >= maxInFlight_) {
        writeFront();
    }
    pool_.submit(openJob_->deflate);
    // Moving the pointer leaves the Job where it is, so the address the pool holds stays valid. It
    // also empties openJob_, and the next addBlock() starts a new job.
    inFlight_.push_back(std::move(openJob_));
    // Writes what is finished without waiting and stops at the first job still running, which
    // keeps the output in reading order.
    while (!inFlight_.empty() && pool_.isDone(inFlight_.front()->deflate)) {
        writeFront();
    }
}

std::unique_ptr<ZipSaver::Job> ZipSaver::takeJob()
{
    std::unique_ptr<Job> job;
    if (spare_.empty()) {
        job = std::make_unique<Job>();
    } else {
        job = std::move(spare_.back());
        spare_.pop_back();
    }
    job->deflate.input.clear();
    job->deflate.input.reserve(kBatchBytes);
    job->deflate.dictionaries.clear();
    job->deflate.blocks.clear();
    job->pieces.clear();
    return job;
}

void ZipSaver::writeFront()
{
    Job& job = *inFlight_.front();
    pool_.wait(job.deflate);
    for (std::size_t i = 0; i < job.pieces.size(); ++i) {
        writeBlock(job.pieces[i], job.deflate, job.deflate.blocks[i]);
    }
    spare_.push_back(std::move(inFlight_.front()));
    inFlight_.pop_front();
}

void ZipSaver::writeBlock(const Piece& piece, const DeflateJob& job, const DeflateBlock& block)
{
    const ZipSource& source = (*sources_)[piece.entry];
    if (piece.firstBlock) {
        current_ = {};
        current_.offset = written_;
        current_.time = entryTime(options_.clock ? options_.clock() : std::chrono::system_clock::now());
        current_.descriptor = !block.lastBlock;
        current_.zip64 = piece.zip64;
        LocalHeader header;
        header.name = source.name;
        header.flags = nameFlags(source, flags_) | (current_.descriptor ? kFlagDataDescriptor : 0);
        header.time = current_.time;
        header.sizesKnown = !current_.descriptor;
        header.crc = block.crc;
        header.compressedSize = block.outputSize;
        header.uncompressedSize = block.inputSize;
        header.zip64 = current_.zip64;
        header_.clear();
        appendLocalHeader(header_, header);
        write(header_.data(), header_.size());
        current_.crc = block.crc;
    } else {
        current_.crc = static_cast<std::uint32_t>(
            crc32_combine(current_.crc, block.crc, static_cast<z_off_t>(block.inputSize)));
    }
    write(job.output.data() + block.outputOffset, block.outputSize);
    current_.compressedSize += block.outputSize;
    current_.uncompressedSize += block.inputSize;
    if (!block.lastBlock) {
        return;
    }
    if (current_.descriptor) {
        if (!current_.zip64 && (current_.compressedSize >= kMax32 || current_.uncompressedSize >= kMax32)) {
            throw Error("cannot pack " + quoted(source.key) + ": it grew past 4 GiB while it was read");
        }
        header_.clear();
        appendDataDescriptor(header_, current_.crc, current_.compressedSize, current_.uncompressedSize,
                             current_.zip64);
        write(header_.data(), header_.size());
    }
    CentralHeader central;
    central.name = source.name;
    central.flags = nameFlags(source, flags_) | (current_.descriptor ? kFlagDataDescriptor : 0);
    central.time = current_.time;
    central.crc = current_.crc;
    central.compressedSize = current_.compressedSize;
    central.uncompressedSize = current_.uncompressedSize;
    central.localHeaderOffset = current_.offset;
    central.localZip64 = current_.zip64;
    appendCentralHeader(directory_, central);
    ++directoryEntries_;
}

void ZipSaver::write(const void* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    try {
        out_.write(data, size);
    } catch (const storage::Error& error) {
        throw Error(std::string("cannot write the archive: ") + error.what());
    }
    written_ += size;
}

} // namespace formats::zip
