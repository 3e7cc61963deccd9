// The BZip2, LZMA, XZ and Zstandard entry decoders on arbitrary data, each
// input decoded twice: in large reads from input given at once, and in small
// reads from input given a few bytes at a time. Both must give the same bytes
// and end the same way; a difference is a bug in how a read resumes.
//
// Input: one byte choosing the method (and for LZMA whether the end marker
// flag is set), three bytes of recorded size (little-endian), the stream.

#include "formats/error.h"
#include "formats/zip/decompressors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Output past this is not looked at, so a small input cannot take minutes.
constexpr std::size_t kMaxOutput = 32u << 20;

class FuzzSource final : public formats::zip::ByteSource {
public:
    FuzzSource(const std::uint8_t* data, std::size_t size, std::size_t piece) : data_(data), left_(size), piece_(piece)
    {
    }
    std::size_t read(unsigned char* out, std::size_t size) override
    {
        const std::size_t count = std::min({size, left_, piece_});
        std::memcpy(out, data_, count);
        data_ += count;
        left_ -= count;
        return count;
    }

private:
    const std::uint8_t* data_;
    std::size_t left_;
    std::size_t piece_;
};

struct Outcome {
    std::uint64_t hash = 14695981039346656037ull;
    std::size_t size = 0;
    std::string error;
};

Outcome decode(std::uint16_t method, std::uint16_t flags, std::uint64_t recordedSize, const std::uint8_t* data,
               std::size_t size, std::size_t readSize, std::size_t piece)
{
    Outcome outcome;
    FuzzSource source(data, size, piece);
    std::vector<unsigned char> buffer(readSize);
    try {
        const auto decoder = formats::zip::makeDecompressor(method, flags, recordedSize, source);
        while (outcome.size < kMaxOutput) {
            const std::size_t got = decoder->read(buffer.data(), std::min(readSize, kMaxOutput - outcome.size));
            if (got == 0) {
                break;
            }
            if (got > readSize) {
                __builtin_trap();
            }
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
    // A cut-off run can end the two at different places; only a full run must agree.
    if (whole.size < kMaxOutput && pieces.size < kMaxOutput &&
        (whole.hash != pieces.hash || whole.size != pieces.size || whole.error != pieces.error)) {
        __builtin_trap();
    }
    return 0;
}
