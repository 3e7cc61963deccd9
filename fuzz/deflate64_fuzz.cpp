// Feeds arbitrary data to the Deflate64 decoder twice: once read in large
// pieces from input given at once, once read in small pieces from input given
// a few bytes at a time, as the first byte chooses. Both must give the same
// bytes and end the same way; anything else is a bug in how a read resumes.

#include "formats/error.h"
#include "formats/zip/decompressors.h"
#include "fuzz/piece_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Output past this is not looked at, so a small input cannot take minutes.
constexpr std::size_t kMaxOutput = 32u << 20;

struct Outcome {
    std::uint64_t hash = 14695981039346656037ull;
    std::size_t size = 0;
    std::string error;
};

Outcome decode(const std::uint8_t* data, std::size_t size, std::size_t readSize, std::size_t piece)
{
    Outcome outcome;
    fuzzing::PieceSource source(data, size, piece);
    std::vector<unsigned char> buffer(readSize);
    try {
        auto decoder = formats::zip::makeDeflate64Decoder(source);
        while (outcome.size < kMaxOutput) {
            std::size_t got = decoder->read(buffer.data(), buffer.size());
            if (got == 0) {
                break;
            }
            if (got > readSize) {
                __builtin_trap();
            }
            got = std::min(got, kMaxOutput - outcome.size);
            for (std::size_t i = 0; i < got; ++i) {
                outcome.hash = (outcome.hash ^ buffer[i]) * 1099511628211ull;
            }
            outcome.size += got;
        }
    } catch (const formats::Error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const std::size_t smallRead = 1 + data[0] % 61;
    const std::size_t smallPiece = 1 + (data[0] >> 6) * 5;
    const Outcome whole = decode(data + 1, size - 1, 1 << 20, size);
    const Outcome pieces = decode(data + 1, size - 1, smallRead, smallPiece);
    // Output capped by kMaxOutput may stop before an error that the other run reached differently.
    const bool capped = whole.size == kMaxOutput && pieces.size == kMaxOutput;
    if (whole.hash != pieces.hash || whole.size != pieces.size || (!capped && whole.error != pieces.error)) {
        __builtin_trap();
    }
    return 0;
}
