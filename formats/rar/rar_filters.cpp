/*
 * Undoes the transforms applied to a block before it was packed. runStandardFilter takes the block
 * at the start of mem and its length from register 4, then picks one routine. The x86 and IA-64
 * routines patch addresses in place; the delta, RGB and audio ones read the block and write their
 * result right behind it, so the source stays whole. The returned offset tells the caller which of
 * the two places to read. Nothing is kept between calls.
 */
#include "formats/rar/rar_filters.h"

#include <cstdlib>
#include <cstring>

namespace formats::rar {

namespace {

std::uint32_t loadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void storeLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// x86 CALL (and JMP) targets were made absolute by the compressor; turn them
// back into relative ones. Addresses are taken modulo a 16 MiB "file".
void runE8(std::uint8_t* data, std::uint32_t size, std::uint32_t fileOffset, bool alsoE9)
{
    constexpr std::uint32_t kFileSize = 0x1000000;
    if (size < 4) {
        return;
    }
    // The bound is tested before the opcode byte is consumed, so pos is at most size - 4
    // afterwards and the four operand bytes still fit.
    for (std::uint32_t pos = 0; pos < size - 4;) {
        const std::uint8_t op = data[pos++];
        if (op != 0xE8 && !(alsoE9 && op == 0xE9)) {
            continue;
        }
        // Counts from the byte after the opcode. With fileOffset 0x1000 and a CALL at block offset
        // 0 this is 0x1001, and a stored 0x5000 becomes 0x3FFF.
        const std::uint32_t offset = pos + fileOffset;
        const std::uint32_t addr = loadLe32(data + pos);
        // A negative value is changed only when adding the offset brings it to zero or above; then
        // one file size is added. Positive values from 16 MiB up match neither branch and stay as
        // they are.
        if (addr & 0x80000000u) {
            if (((addr + offset) & 0x80000000u) == 0) {
                storeLe32(data + pos, addr + kFileSize);
            }
        } else if ((addr - kFileSize) & 0x80000000u) {
            storeLe32(data + pos, addr - offset);
        }
        pos += 4;
    }
}

std::uint32_t itaniumBits(const std::uint8_t* data, unsigned bitPos, unsigned bitCount)
{
    const std::uint32_t field = loadLe32(data + bitPos / 8) >> (bitPos & 7);
    return field & (0xFFFFFFFFu >> (32 - bitCount));
}

void setItaniumBits(std::uint8_t* data, std::uint32_t value, unsigned bitPos, unsigned bitCount)
{
    std::uint8_t* p = data + bitPos / 8;
    const unsigned shift = bitPos & 7;
    std::uint32_t keep = ~((0xFFFFFFFFu >> (32 - bitCount)) << shift);
    value <<= shift;
    for (unsigned i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>((p[i] & keep) | value);
        keep = (keep >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

// IA-64 bundles: the 20-bit immediate of branch slots was made absolute.
void runItanium(std::uint8_t* data, std::uint32_t size, std::uint32_t fileOffset)
{
    // Indexed by the template less 0x10; bit n set means slot n is examined, so 6 selects slots 1
    // and 2.
    static constexpr std::uint8_t kSlotMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    if (size < 21) {
        return;
    }
    std::uint32_t bundle = fileOffset >> 4;
    // Slot 2 has its opcode at bit 124, whose four-byte load covers bytes 15 to 18 of the bundle,
    // past its end; stopping 21 bytes short keeps that inside the block.
    for (std::uint32_t pos = 0; pos < size - 21; pos += 16, ++bundle) {
        std::uint8_t* b = data + pos;
        const int tmpl = (b[0] & 0x1F) - 0x10;
        if (tmpl < 0) {
            continue;
        }
        const std::uint8_t slots = kSlotMasks[tmpl];
        for (unsigned slot = 0; slot < 3; ++slot) {
            if (!(slots & (1u << slot))) {
                continue;
            }
            const unsigned start = slot * 41 + 5;
            if (itaniumBits(b, start + 37, 4) == 5) {
                const std::uint32_t target = itaniumBits(b, start + 13, 20);
                // The mask keeps the difference in 20 bits when it goes below zero: target 0x10 in
                // bundle 0x12 gives 0xFFFFE.
                setItaniumBits(b, (target - bundle) & 0xFFFFF, start + 13, 20);
            }
        }
    }
}

// Bytes were split by channel and stored as differences.
bool runDelta(std::uint8_t* mem, std::uint32_t size, std::uint32_t channels)
{
    if (channels == 0 || channels > 1024) {
        return false;
    }
    const std::uint8_t* src = mem;
    std::uint8_t* dst = mem + size;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint8_t prev = 0;
        // src runs straight on through the channels while dst strides. With 6 bytes and 2
        // channels, source bytes 0 to 2 land at 0, 2, 4 and bytes 3 to 5 at 1, 3, 5.
        for (std::uint32_t i = channel; i < size; i += channels) {
            prev = static_cast<std::uint8_t>(prev - *src++);
            dst[i] = prev;
        }
    }
    return true;
}

// 24-bit pixels predicted from their left, upper and upper-left neighbours
// (Paeth), then green added back to red and blue.
bool runRgb(std::uint8_t* mem, std::uint32_t size, std::uint32_t widthParam, std::uint32_t redPos)
{
    const std::uint32_t width = widthParam - 3;
    if (size < 3 || width > size || redPos > 2) {
        return false;
    }
    const std::uint8_t* src = mem;
    std::uint8_t* dst = mem + size;
    for (std::uint32_t channel = 0; channel < 3; ++channel) {
        std::uint32_t prev = 0;
        for (std::uint32_t i = channel; i < size; i += 3) {
            std::uint32_t predicted = prev;
            // Ensures that the upper-left byte at i - width - 3 exists; earlier bytes are
            // predicted from the left alone.
            if (i >= width + 3) {
                const std::uint8_t* upper = dst + i - width;
                const std::uint32_t up = upper[0];
                const std::uint32_t upLeft = *(upper - 3);
                predicted = prev + up - upLeft;
                // The subtractions wrap in unsigned arithmetic and come out right as signed ints.
                // Left 10, upper 20 and upper-left 12 predict 18, with distances 8, 2 and 6, so
                // the upper byte is used; ties prefer left, then upper.
                const int pa = std::abs(static_cast<int>(predicted - prev));
                const int pb = std::abs(static_cast<int>(predicted - up));
                const int pc = std::abs(static_cast<int>(predicted - upLeft));
                if (pa <= pb && pa <= pc) {
                    predicted = prev;
                } else if (pb <= pc) {
                    predicted = up;
                } else {
                    predicted = upLeft;
                }
            }
            prev = static_cast<std::uint8_t>(predicted - *src++);
            dst[i] = static_cast<std::uint8_t>(prev);
        }
    }
    // Has to wait until all three channels are done, because the predictions above use the values
    // without green. An incomplete last pixel is left alone.
    for (std::uint32_t i = redPos; i + 2 < size; i += 3) {
        const std::uint8_t green = dst[i + 1];
        dst[i] = static_cast<std::uint8_t>(dst[i] + green);
        dst[i + 2] = static_cast<std::uint8_t>(dst[i + 2] + green);
    }
    return true;
}

// Per channel, an adaptive linear predictor whose three weights are nudged
// every 32 samples towards the one that would have erred least.
bool runAudio(std::uint8_t* mem, std::uint32_t size, std::uint32_t channels)
{
    if (channels == 0 || channels > 128) {
        return false;
    }
    const std::uint8_t* src = mem;
    std::uint8_t* dst = mem + size;
    for (std::uint32_t channel = 0; channel < channels; ++channel) {
        std::uint32_t prevByte = 0;
        std::uint32_t prevDelta = 0;
        std::uint32_t dif[7] = {};
        int d1 = 0;
        int d2 = 0;
        int d3 = 0;
        int k1 = 0;
        int k2 = 0;
        int k3 = 0;
        std::uint32_t count = 0;
        for (std::uint32_t i = channel; i < size; i += channels, ++count) {
            // The order matters: d2 is the change of the delta and needs the d1 of the previous
            // sample.
            d3 = d2;
            d2 = static_cast<int>(prevDelta) - d1;
            d1 = static_cast<int>(prevDelta);

            // Weights are in eighths. With prevByte 100, d1 4, k1 8 and the rest 0, the sum is 832
            // and the prediction 104.
            std::uint32_t predicted = 8 * prevByte + static_cast<std::uint32_t>(k1 * d1) + static_cast<std::uint32_t>(k2 * d2)
                + static_cast<std::uint32_t>(k3 * d3);
            predicted = (predicted >> 3) & 0xFF;

            const std::uint32_t cur = *src++;
            predicted -= cur;
            dst[i] = static_cast<std::uint8_t>(predicted);
            prevDelta = static_cast<std::uint32_t>(static_cast<int>(static_cast<std::int8_t>(predicted - prevByte)));
            prevByte = predicted;

            const int d = static_cast<int>(static_cast<std::int8_t>(cur)) * 8;
            // Slot 0 scores the weights as they are; odd slots score lowering and even ones
            // raising k1, k2 and k3 in turn.
            dif[0] += static_cast<std::uint32_t>(std::abs(d));
            dif[1] += static_cast<std::uint32_t>(std::abs(d - d1));
            dif[2] += static_cast<std::uint32_t>(std::abs(d + d1));
            dif[3] += static_cast<std::uint32_t>(std::abs(d - d2));
            dif[4] += static_cast<std::uint32_t>(std::abs(d + d2));
            dif[5] += static_cast<std::uint32_t>(std::abs(d - d3));
            dif[6] += static_cast<std::uint32_t>(std::abs(d + d3));

            // True already at the first sample, where the d values are 0, all sums tie and no
            // weight moves.
            if ((count & 0x1F) == 0) {
                std::uint32_t minDif = dif[0];
                unsigned best = 0;
                dif[0] = 0;
                for (unsigned j = 1; j < 7; ++j) {
                    if (dif[j] < minDif) {
                        minDif = dif[j];
                        best = j;
                    }
                    dif[j] = 0;
                }
                switch (best) {
                case 1: if (k1 >= -16) --k1; break;
                case 2: if (k1 < 16) ++k1; break;
                case 3: if (k2 >= -16) --k2; break;
                case 4: if (k2 < 16) ++k2; break;
                case 5: if (k3 >= -16) --k3; break;
                case 6: if (k3 < 16) ++k3; break;
                default: break;
                }
            }
        }
    }
    return true;
}

} // namespace

FilteredBlock runStandardFilter(StandardFilter type, std::uint8_t* mem, const FilterRegisters& regs)
{
    const std::uint32_t size = regs[4];
    switch (type) {
    case StandardFilter::E8:
    case StandardFilter::E8E9:
        runE8(mem, size, regs[6], type == StandardFilter::E8E9);
        return {0, size};
    case StandardFilter::Itanium:
        runItanium(mem, size, regs[6]);
        return {0, size};
    case StandardFilter::Delta:
    case StandardFilter::Rgb:
    case StandardFilter::Audio: {
        // The result goes behind the block, so a block above 0x20000 bytes does not fit twice and
        // is passed through unfiltered.
        if (std::size_t{size} * 2 > kFilterMemorySize) {
            return {0, size};
        }
        bool done = false;
        if (type == StandardFilter::Delta) {
            done = runDelta(mem, size, regs[0]);
        } else if (type == StandardFilter::Rgb) {
            done = runRgb(mem, size, regs[0], regs[1]);
        } else {
            done = runAudio(mem, size, regs[0]);
        }
        return {done ? std::size_t{size} : 0, size};
    }
    }
    return {0, size};
}

} // namespace formats::rar
