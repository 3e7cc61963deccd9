// The BZip2, LZMA, XZ and Zstandard entry decoders on arbitrary data, each
// input decoded twice: in large reads from input given at once, and in small
// reads from input given a few bytes at a time. Both must give the same bytes
// and both end well or both fail; a difference is a bug in how a read resumes.
//
// A damaged stream may hand out a different count of bytes before its error
// in the two ways, and name a different reason, but the bytes handed out
// must agree.
//
// Input: one byte choosing the method (and for LZMA whether the end marker
// flag is set), three bytes of recorded size (little-endian), the stream.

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
constexpr std::size_t kMaxOutput = 2u << 20;

struct Outcome {
    std::vector<unsigned char> bytes;
    std::string error;
};

Outcome decode(std::uint16_t method, std::uint16_t flags, std::uint64_t recordedSize, const std::uint8_t* data,
               std::size_t size, std::size_t readSize, std::size_t piece)
{
    Outcome outcome;
    fuzzing::PieceSource source(data, size, piece);
    std::vector<unsigned char> buffer(readSize);
    try {
        const auto decoder = formats::zip::makeDecompressor(method, flags, recordedSize, source);
        while (outcome.bytes.size() < kMaxOutput) {
            const std::size_t got = decoder->read(buffer.data(), std::min(readSize, kMaxOutput - outcome.bytes.size()));
            if (got == 0) {
                break;
            }
            if (got > readSize) {
                __builtin_trap();
            }
            outcome.bytes.insert(outcome.bytes.end(), buffer.begin(), buffer.begin() + std::ptrdiff_t(got));
        }
    } catch (const formats::Error& error) {
        outcome.error = error.what();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    static constexpr std::uint16_t kMethods[] = {formats::zip::kMethodBzip2, formats::zip::kMethodLzma,
                                                 formats::zip::kMethodLzma, formats::zip::kMethodXz,
                                                 formats::zip::kMethodZstd};
    const unsigned choice = data[0] % std::size(kMethods);
    const std::uint16_t method = kMethods[choice];
    const std::uint16_t flags = choice == 1 ? 0x2 : 0;
    const std::uint64_t recordedSize = data[1] | std::uint64_t(data[2]) << 8 | std::uint64_t(data[3]) << 16;
    const Outcome whole = decode(method, flags, recordedSize, data + 4, size - 4, 1 << 16, size);
    const Outcome pieces = decode(method, flags, recordedSize, data + 4, size - 4, 1 + data[0] % 97, 1 + data[0] % 13);
    // A run cut off at kMaxOutput can stop the two at different places: only the common part must agree.
    const bool cut = whole.bytes.size() == kMaxOutput || pieces.bytes.size() == kMaxOutput;
    const std::size_t common = std::min(whole.bytes.size(), pieces.bytes.size());
    if (!std::equal(whole.bytes.begin(), whole.bytes.begin() + std::ptrdiff_t(common), pieces.bytes.begin())) {
        __builtin_trap();
    }
    // The reason may differ (libzstd finds the same damage as corruption or as a checksum mismatch
    // depending on how the input arrives), whether there is one may not.
    if (!cut && (whole.error.empty() != pieces.error.empty() ||
                 (whole.error.empty() && whole.bytes.size() != pieces.bytes.size()))) {
        __builtin_trap();
    }
    return 0;
}
