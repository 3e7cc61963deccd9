#pragma once

// The six standard RAR 2.9-4.x filters, run natively. RAR describes a filter
// in the stream as a RarVM program, but its archivers only ever write these
// six; rar_vm_filters recognises them and this file does what they compute.

#include <array>
#include <cstddef>
#include <cstdint>

namespace formats::rar {

enum class StandardFilter : std::uint8_t { E8, E8E9, Itanium, Delta, Rgb, Audio };

// The filter's view of RarVM memory: the block is at offset 0; filters that do
// not work in place leave their result right after it.
constexpr std::size_t kFilterMemorySize = 0x40000;

// The registers R0..R6 a filter starts with: R4 is the block length, R6 the
// block's offset in the entry's output; the others are parameters from the
// stream (delta: R0 channels; RGB: R0 width + 3, R1 position of red; audio:
// R0 channels).
using FilterRegisters = std::array<std::uint32_t, 7>;

struct FilteredBlock {
    std::size_t offset; // in mem
    std::size_t size;
};

// Runs one filter over mem[0, regs[4]) (regs[4] <= kFilterMemorySize; mem has
// kFilterMemorySize bytes). Parameters the filter cannot work with leave the
// block unchanged, as RAR's own decoder does.
FilteredBlock runStandardFilter(StandardFilter type, std::uint8_t* mem, const FilterRegisters& regs);

} // namespace formats::rar
