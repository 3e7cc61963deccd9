// Decode throughput of our Deflate64 decoder on the first entry of a ZIP
// archive (output discarded, input from memory, CRC checked once).
//
// usage: deflate64_bench ARCHIVE.zip [--runs N]

#include "formats/error.h"
#include "formats/zip/decompressors.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds the value from the highest byte down, so the stored bytes 50 4B 03 04 come out as
// 0x04034B50. The result is 32 bits wide, so bytes must not exceed 4. An offset past the end makes
// at() throw.
std::uint32_t le(const std::vector<unsigned char>& d, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | d.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

// Hands out a memory block piece by piece without owning it, so the block must outlive the source.
// Once left_ reaches 0, read returns 0, which is the end of the input.
class MemorySource final : public formats::zip::ByteSource {
public:
    MemorySource(const unsigned char* data, std::size_t size) : data_(data), left_(size) {}
    std::size_t read(unsigned char* out, std::size_t size) override
    {
        const std::size_t count = std::min(size, left_);
        std::memcpy(out, data_, count);
        data_ += count;
        left_ -= count;
        return count;
    }

private:
    const unsigned char* data_;
    std::size_t left_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: deflate64_bench ARCHIVE.zip [--runs N]\n");
        return 2;
    }
    int runs = 5;
    if (argc >= 4 && std::string(argv[2]) == "--runs") {
        runs = std::max(1, std::atoi(argv[3]));
    }
    std::ifstream file(argv[1], std::ios::binary);
    // The whole archive is loaded before any clock starts, so disk speed stays out of the figures.
    const std::vector<unsigned char> zip{std::istreambuf_iterator<char>(file), {}};
    // The size test has to come first, because the fields after it are read at fixed offsets
    // within the 30-byte header. Flag bit 0x0008 means that the CRC and sizes follow the data
    // instead of standing here, so such an entry is refused.
    if (zip.size() < 30 || le(zip, 0, 4) != 0x04034B50 || le(zip, 8, 2) != formats::zip::kMethodDeflate64 ||
        (le(zip, 6, 2) & 0x0008)) {
        std::fprintf(stderr, "the first entry is not Deflate64 with sizes in its local header\n");
        return 2;
    }
    const std::uint32_t crc = le(zip, 14, 4);
    const std::size_t packed = le(zip, 18, 4);
    // The name and the extra field, whose lengths stand at 26 and 28, lie between the fixed header
    // and the data: a name of 8 bytes and 20 extra bytes put the data at 58.
    const std::size_t start = 30 + le(zip, 26, 2) + le(zip, 28, 2);
    const std::size_t available = std::min(packed, zip.size() - start);
    std::vector<unsigned char> buffer(1 << 20);
    // Best time over the runs, with and without the CRC the reader adds.
    double best[2] = {1e99, 1e99};
    std::uint64_t size = 0;
    try {
        // Passes alternate between the two kinds, so 5 runs make 10 passes and a change in machine
        // load tends to touch both. Pass 0 includes the CRC, so a wrong decode ends the program
        // before any figure is printed.
        for (int run = 0; run < 2 * runs; ++run) {
            const bool withCrc = run % 2 == 0;
            // Decoding uses up both the source and the decoder, so each pass builds new ones,
            // before its clock starts.
            MemorySource source(zip.data() + start, available);
            auto decoder = formats::zip::makeDeflate64Decoder(source);
            uLong check = crc32_z(0, nullptr, 0);
            size = 0;
            const auto begin = std::chrono::steady_clock::now();
            while (const std::size_t got = decoder->read(buffer.data(), buffer.size())) {
                if (withCrc) {
                    check = crc32_z(check, buffer.data(), got);
                }
                size += got;
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (withCrc && check != crc) {
                std::fprintf(stderr, "CRC mismatch\n");
                return 1;
            }
            // The flag serves as the index: best[0] is decoding alone, best[1] includes the CRC,
            // and the printout relies on that order.
            best[withCrc] = std::min(best[withCrc], seconds);
        }
    } catch (const formats::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%llu bytes, best of %d: decode %.3f s (%.0f MB/s), with CRC %.3f s (%.0f MB/s)\n",
                static_cast<unsigned long long>(size), runs, best[0], double(size) / best[0] / 1e6, best[1],
                double(size) / best[1] / 1e6);
    return 0;
}
