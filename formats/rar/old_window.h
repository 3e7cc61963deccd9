#pragma once

// The sliding window shared by the RAR 1.5 and 2.0 decompressors. It keeps
// the history that matches copy from (across the entries of a solid archive)
// and hands the bytes of the current entry to its output in chunks, so memory
// stays at the window size whatever the entry's size.

#include "formats/rar/decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace formats::rar {

class OldWindow {
public:
    // The window for a file header's dictionary size: a power of two from
    // 64 KiB to 4 MiB. Throws formats::Error for a size beyond that.
    static std::size_t sizeFor(std::size_t dictionarySize);

    // windowSize: a result of sizeFor.
    explicit OldWindow(std::size_t windowSize);

    // Forgets the history: a match may then reach only bytes produced after.
    void reset();

    // Starts an entry of size bytes written to out.
    void begin(UnpackedOutput& out, std::uint64_t size);
    // True once the entry's bytes are all produced (a last match may run past
    // its end; the excess stays in the history only).
    bool full() const { return pos_ >= end_; }
    // Writes what is left of the entry to its output.
    void finish();

    void put(std::uint8_t byte)
    {
        window_[pos_ & mask_] = byte;
        ++pos_;
        if (pos_ - flushed_ >= flushSize_) {
            flush();
        }
    }

    // Copies length bytes from distance bytes back. Throws formats::Error when
    // the distance reaches before the history or past the window.
    void copy(std::uint32_t distance, std::uint32_t length);

private:
    void flush();

    std::vector<std::uint8_t> window_;
    std::size_t mask_;
    std::size_t flushSize_;
    std::uint64_t pos_ = 0;      // bytes produced since the last reset
    std::uint64_t flushed_ = 0;  // bytes handed on (or skipped, past an entry's end)
    std::uint64_t end_ = 0;      // one past its last byte
    UnpackedOutput* out_ = nullptr;
};

} // namespace formats::rar
