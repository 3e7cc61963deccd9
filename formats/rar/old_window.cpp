/*
 * Keeps produced bytes in a ring buffer addressed by ever-growing 64-bit counters, masked only
 * when the buffer is touched. An entry runs from begin through put and copy until full, then
 * finish, which sends the remainder and detaches the output. The history stays for the next entry
 * unless reset is called.
 */
#include "formats/rar/old_window.h"

#include "formats/error.h"

#include <algorithm>

namespace formats::rar {

std::size_t OldWindow::sizeFor(std::size_t dictionarySize)
{
    constexpr std::size_t kMax = 4 * 1024 * 1024;
    if (dictionarySize > kMax) {
        throw Error("unsupported dictionary size");
    }
    // Rounds up by doubling, so 100000 gives 131072 and 0 gives 65536. The constructor's mask
    // needs this power of two.
    std::size_t size = 64 * 1024;
    while (size < dictionarySize) {
        size *= 2;
    }
    return size;
}

OldWindow::OldWindow(std::size_t windowSize)
    : window_(windowSize, 0)
    , mask_(windowSize - 1)
    // Half the window keeps the unwritten bytes clear of the longest match.
    , flushSize_(std::min<std::size_t>(windowSize / 2, 256 * 1024))
{
}

void OldWindow::reset()
{
    pos_ = flushed_ = end_ = 0;
}

void OldWindow::begin(UnpackedOutput& out, std::uint64_t size)
{
    out_ = &out;
    // Bytes from before this entry must not reach the new output.
    flushed_ = pos_;
    end_ = pos_ + size;
}

void OldWindow::finish()
{
    flush();
    out_ = nullptr;
}

void OldWindow::copy(std::uint32_t distance, std::uint32_t length)
{
    if (length == 0) {
        return;
    }
    // Before the window has filled once, pos_ is the tighter bound.
    if (distance == 0 || distance > pos_ || distance > window_.size()) {
        throw Error("compressed data is damaged: a match reaches outside the window");
    }
    std::size_t from = static_cast<std::size_t>(pos_ - distance) & mask_;
    std::size_t to = static_cast<std::size_t>(pos_) & mask_;
    // Byte by byte: the ranges overlap whenever distance < length.
    for (std::uint32_t i = 0; i < length; ++i) {
        window_[to] = window_[from];
        to = (to + 1) & mask_;
        from = (from + 1) & mask_;
    }
    pos_ += length;
    if (pos_ - flushed_ >= flushSize_) {
        flush();
    }
}

void OldWindow::flush()
{
    const std::uint64_t stop = std::min(pos_, end_);
    while (flushed_ < stop) {
        const std::size_t at = static_cast<std::size_t>(flushed_) & mask_;
        // A run stops at the buffer's end, so wrapped data goes out in two writes.
        const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(stop - flushed_, window_.size() - at));
        if (out_ != nullptr) {
            out_->write(window_.data() + at, run);
        }
        flushed_ += run;
    }
    // Counts bytes beyond the entry's end as handled, so they are never written.
    flushed_ = std::max(flushed_, pos_);
}

} // namespace formats::rar
