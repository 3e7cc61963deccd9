// The standard filters against the transforms the compressor applies, written
// from their description: decoding what they produce must give the input back.

#include "formats/rar/rar_filters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using formats::rar::FilterRegisters;
using formats::rar::kFilterMemorySize;
using formats::rar::runStandardFilter;
using formats::rar::StandardFilter;

namespace {

// About e8Percent of the bytes become 0xE8 or 0xE9, so that the call filters find many opcodes.
// One draw decides both whether a byte is an opcode and, by bit 8, which one; with 0 percent the
// data is plain random.
std::vector<std::uint8_t> randomData(std::size_t size, unsigned seed, int e8Percent)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) {
        const unsigned r = random();
        b = static_cast<int>(r % 100) < e8Percent ? ((r >> 8) & 1 ? 0xE8 : 0xE9) : static_cast<std::uint8_t>(r >> 8);
    }
    return data;
}

// CALL/JMP operands relative to the next instruction become absolute when
// they point into a 16 MiB image, and those pointing just past it get moved
// below zero, so that decoding can tell them apart.
void encodeE8(std::vector<std::uint8_t>& data, std::uint32_t fileOffset, bool alsoE9)
{
    constexpr std::int64_t kFileSize = 0x1000000;
    // Below 4 bytes the unsigned subtraction in the loop condition would wrap to a huge limit.
    if (data.size() < 4) {
        return;
    }
    // The last opcode looked at is at size - 5, so its four operand bytes just fit in the data.
    for (std::size_t pos = 0; pos < data.size() - 4;) {
        const std::uint8_t op = data[pos++];
        if (op != 0xE8 && !(alsoE9 && op == 0xE9)) {
            continue;
        }
        // pos is already past the opcode, so this is the place of the operand's first byte: an
        // opcode at 100 with fileOffset 0 gives 101.
        const std::int64_t offset = static_cast<std::int64_t>(pos) + fileOffset;
        std::uint32_t raw = 0;
        for (int i = 3; i >= 0; --i) {
            raw = (raw << 8) | data[pos + static_cast<std::size_t>(i)];
        }
        const std::int64_t rel = static_cast<std::int32_t>(raw);
        std::int64_t out = rel;
        // With offset 101, an operand of -101 becomes 0 and 0x1000000 - 102 becomes 0xFFFFFF. The
        // next value up, 0x1000000 - 101, takes the second branch and becomes -101. The two ranges
        // swap places without overlapping, and other operands stay as they are, so the step can be
        // undone.
        if (rel >= -offset && rel + offset < kFileSize) {
            out = rel + offset;
        } else if (rel >= kFileSize - offset && rel < kFileSize) {
            out = rel - kFileSize;
        }
        const auto value = static_cast<std::uint32_t>(out);
        for (int i = 0; i < 4; ++i) {
            data[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        // Skipping the operand keeps an 0xE8 inside it from being taken as another opcode. The
        // decoder must step the same way, or the two would lose each other.
        pos += 4;
    }
}

TEST(RarFilters, E8AndE8E9UndoTheCallTransform)
{
    for (const bool alsoE9 : {false, true}) {
        for (const std::uint32_t fileOffset : {0u, 0x10000u, 0xFFFFF0u, 0x3000000u}) {
            SCOPED_TRACE(std::to_string(alsoE9) + " at " + std::to_string(fileOffset));
            std::vector<std::uint8_t> original = randomData(70000, fileOffset + alsoE9, 8);
            // Operands near the image's edges, where the cases meet.
            for (std::size_t at = 100; at + 5 < original.size(); at += 997) {
                original[at] = 0xE8;
                // The operand's place is at + 1 + fileOffset. Even steps therefore aim at address
                // 0 exactly, the lowest that is converted, and odd ones at 0x1000000 - 2, just
                // below the upper edge. Unsigned wrap-around gives the negative values.
                const std::uint32_t rel = (at / 997) % 2 ? 0x1000000u - static_cast<std::uint32_t>(at) - fileOffset - 3u
                                                          : 0u - static_cast<std::uint32_t>(at) - fileOffset - 1u;
                for (int i = 0; i < 4; ++i) {
                    original[at + 1 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rel >> (8 * i));
                }
            }
            std::vector<std::uint8_t> mem = original;
            encodeE8(mem, fileOffset, alsoE9);
            // If encoding changed nothing, a filter that does nothing would pass as well.
            ASSERT_NE(mem, original);
            mem.resize(kFilterMemorySize);
            FilterRegisters regs{};
            // Register 4 carries the block length and register 6 the position of the block in the
            // file, which must be the one used for encoding.
            regs[4] = static_cast<std::uint32_t>(original.size());
            regs[6] = fileOffset;
            const auto result = runStandardFilter(alsoE9 ? StandardFilter::E8E9 : StandardFilter::E8, mem.data(), regs);
            ASSERT_EQ(result.offset, 0u);
            ASSERT_EQ(result.size, original.size());
            EXPECT_TRUE(std::equal(original.begin(), original.end(), mem.begin()));
        }
    }
}

TEST(RarFilters, DeltaUndoesPerChannelDifferences)
{
    for (const std::uint32_t channels : {1u, 3u, 4u, 7u}) {
        SCOPED_TRACE(channels);
        // 10001 is not divisible by 3, 4 or 7, so the channels differ in length by one byte there.
        const std::vector<std::uint8_t> original = randomData(10001, channels, 0);
        std::vector<std::uint8_t> mem(kFilterMemorySize);
        std::size_t k = 0;
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::uint8_t prev = 0;
            for (std::size_t i = c; i < original.size(); i += channels) {
                // Each channel is stored as one run, as previous minus current modulo 256: the
                // bytes 10, 13 become 246, 253.
                mem[k++] = static_cast<std::uint8_t>(prev - original[i]);
                prev = original[i];
            }
        }
        FilterRegisters regs{};
        regs[0] = channels;
        regs[4] = static_cast<std::uint32_t>(original.size());
        const auto result = runStandardFilter(StandardFilter::Delta, mem.data(), regs);
        // Unlike the call filters, this one puts its result right behind the source instead of
        // over it.
        ASSERT_EQ(result.offset, original.size());
        ASSERT_EQ(result.size, original.size());
        EXPECT_TRUE(std::equal(original.begin(), original.end(), mem.begin() + static_cast<std::ptrdiff_t>(result.offset)));
    }
}

TEST(RarFilters, UnusableParametersLeaveTheBlockAsItIs)
{
    std::vector<std::uint8_t> mem(kFilterMemorySize, 0x42);
    struct Case {
        StandardFilter type;
        std::uint32_t r0;
        std::uint32_t r1;
        std::uint32_t size;
    };
    // One channel is a valid Delta setting, as the test above shows, so the last case is refused
    // for its length alone.
    for (const Case& c : {Case{StandardFilter::Delta, 0, 0, 100}, Case{StandardFilter::Audio, 0, 0, 100},
                          Case{StandardFilter::Audio, 129, 0, 100}, Case{StandardFilter::Rgb, 1, 0, 100},
                          Case{StandardFilter::Rgb, 12, 3, 100}, Case{StandardFilter::Delta, 1, 0, 0x20001}}) {
        FilterRegisters regs{};
        regs[0] = c.r0;
        regs[1] = c.r1;
        regs[4] = c.size;
        const auto result = runStandardFilter(c.type, mem.data(), regs);
        EXPECT_EQ(result.offset, 0u);
        EXPECT_EQ(result.size, c.size);
        // The memory is shared by all cases, so a change made by one would still be seen in the
        // later ones.
        EXPECT_EQ(mem[0], 0x42);
    }
}

} // namespace
