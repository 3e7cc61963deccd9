#pragma once

// The filter records of a RAR 2.9-4.x stream: each names a filter program
// (new byte code, or one given earlier by number), the block of output it
// applies to and optional register values. Only the standard programs are
// accepted, recognised by the CRC-32 and length of their byte code; any other
// program is refused with formats::Error.

#include "formats/rar/rar_filters.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace formats::rar {

struct PendingFilter {
    StandardFilter type;
    std::uint64_t start;  // absolute position in the decoder's output
    std::uint32_t length;
    FilterRegisters regs; // R6 is set when the filter runs
    std::uint64_t end() const { return start + length; }
};

// Throws formats::Error unless code is one of the standard programs.
StandardFilter identifyFilterProgram(const std::uint8_t* code, std::size_t size);

class RarVmFilters {
public:
    // Largest block a filter may cover (RarVM memory less its global area).
    static constexpr std::uint32_t kMaxBlockLength = 0x3C000;

    // Forgets every program and pending filter (a non-solid start).
    void reset();
    // Drops the filters not yet applied; programs stay (each entry's start).
    void clearPending() { pending_.clear(); }

    // Parses one record: firstByte, then size bytes of record data, read when
    // the decoder's output had reached pos. Throws formats::Error for a
    // damaged record or a non-standard program.
    void addRecord(std::uint8_t firstByte, const std::uint8_t* data, std::size_t size, std::uint64_t pos,
                   std::size_t windowSize);

    std::deque<PendingFilter>& pending() { return pending_; }
    const std::deque<PendingFilter>& pending() const { return pending_; }

private:
    std::vector<StandardFilter> programs_;
    std::vector<std::uint32_t> lastLengths_; // per program, the block length it last used
    std::uint32_t lastProgram_ = 0;
    std::deque<PendingFilter> pending_;
};

} // namespace formats::rar
