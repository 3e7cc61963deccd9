/*
 * Appends synthetic data of four kinds to a caller's buffer, each helper growing it by exactly
 * size bytes. The helpers draw from the generator passed in, so the bytes depend on its state and
 * on the order of the calls. mixedInput seeds one generator and runs the four in a fixed order,
 * round after round, which makes its result repeatable for a given seed.
 */
#include "tests/formats/ppmd/ppmd_test_data.h"

#include <algorithm>
#include <iterator>

namespace ppmdtest {

void appendText(Bytes& out, std::size_t size, std::mt19937& rng)
{
    static const char* const words[] = {"the", "model", "context", "of", "a", "symbol", "escape", "and",
                                        "frequency", "range", "coder", "archive", "is", "with", "memory",
                                        "restart", "order", "binary", "suffix", "to", "in", "successor"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> punctuation(0, 15);
    const std::size_t end = out.size() + size;
    while (out.size() < end) {
        for (const char* c = words[pick(rng)]; *c != 0; ++c)
            out.push_back(static_cast<std::uint8_t>(*c));
        const int p = punctuation(rng);
        out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
    }
    // The last word can run past end, so the surplus is cut off here.
    out.resize(end);
}

void appendRandom(Bytes& out, std::size_t size, std::mt19937& rng)
{
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(rng()));
}

void appendRuns(Bytes& out, std::size_t size, std::mt19937& rng)
{
    std::uniform_int_distribution<std::size_t> length(1, 10000);
    const std::size_t end = out.size() + size;
    while (out.size() < end) {
        // About three runs in four are 'x'; the rest take a random byte.
        const auto value = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : 'x');
        out.insert(out.end(), std::min(length(rng), end - out.size()), value);
    }
}

void appendRecords(Bytes& out, std::size_t size, std::mt19937& rng)
{
    const std::size_t end = out.size() + size;
    for (std::uint32_t n = rng() % 1000; out.size() < end; ++n) {
        // For example n = 258 gives 02 01 00 00, then 00 because 258 is not a multiple of 7.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
        out.push_back(static_cast<std::uint8_t>(n % 7 == 0 ? rng() : 0));
    }
    out.resize(end);
}

Bytes mixedInput(unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b;
    // Each round adds 480000 bytes, 2880000 in all.
    for (int round = 0; round < 6; ++round) {
        appendText(b, 200000, rng);
        appendRandom(b, 120000, rng);
        appendRecords(b, 100000, rng);
        appendRuns(b, 60000, rng);
    }
    return b;
}

} // namespace ppmdtest
