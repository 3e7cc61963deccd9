/*
 * Passes unpacked bytes on while counting and checksumming them, so crc() and written() cover the
 * output even when it is discarded. finish() belongs after the last write(), as it reports the
 * final count.
 */
#include "formats/rar/entry_sink.h"

#include "formats/error.h"

namespace formats::rar {

namespace {

// Often enough for a progress bar, rare enough to cost nothing.
constexpr std::uint64_t kProgressStep = 256 * 1024;

} // namespace

EntrySink::EntrySink(storage::OutputStream* out, std::uint64_t declaredSize, std::string entryName, Progress progress)
    : out_(out), declared_(declaredSize), name_(std::move(entryName)), progress_(std::move(progress))
{
}

void EntrySink::write(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return;
    }
    // written_ never exceeds declared_, so the subtraction cannot wrap: with 100 declared and 90
    // written, 11 more bytes are refused before any reach the stream.
    if (size > declared_ - written_) {
        throw Error("damaged data in " + name_ + ": it unpacks to more than its declared size");
    }
    if (out_) {
        out_->write(data, size);
    }
    crc_.update(data, size);
    written_ += size;
    if (progress_ && written_ - reported_ >= kProgressStep) {
        reported_ = written_;
        progress_(static_cast<std::int64_t>(written_));
    }
}

void EntrySink::finish()
{
    if (progress_) {
        reported_ = written_;
        progress_(static_cast<std::int64_t>(written_));
    }
}

} // namespace formats::rar
