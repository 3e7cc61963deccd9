// Decodes the first entry of a ZIP with our decoders and checks its CRC, for
// timing against other tools. The entry's sizes must be in its local header.
//
//   zip-decode-tool ARCHIVE.zip

#include "formats/error.h"
#include "formats/zip/decompressors.h"

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The entry's compressed bytes straight from the file, stopping at its recorded size.
class FileRange final : public formats::zip::ByteSource {
public:
    FileRange(std::FILE* file, std::uint64_t size) : file_(file), left_(size) {}
    std::size_t read(unsigned char* out, std::size_t size) override
    {
        // left_ is narrowed to size_t only when it is no larger than size, so no bits are lost. A
        // file that ends early gives a short count and then 0, which the decoder sees as the end
        // of input.
        const std::size_t got = std::fread(out, 1, size < left_ ? size : std::size_t(left_), file_);
        left_ -= got;
        return got;
    }

private:
    std::FILE* file_;
    std::uint64_t left_;
};

// ZIP stores numbers with the low byte first: the bytes 34 12 give 0x1234. u32 joins two of these
// halves in the same order.
unsigned u16(const unsigned char* p)
{
    return p[0] | unsigned(p[1]) << 8;
}
std::uint32_t u32(const unsigned char* p)
{
    return u16(p) | std::uint32_t(u16(p + 2)) << 16;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zip-decode-tool ARCHIVE.zip\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    unsigned char header[30];
    // The order matters: the file must be open before it is read, and all 30 bytes must have
    // arrived before the signature is looked at.
    if (file == nullptr || std::fread(header, 1, 30, file) != 30 || u32(header) != 0x04034b50) {
        std::fprintf(stderr, "%s: no local header at the start\n", argv[1]);
        return 1;
    }
    const unsigned flags = u16(header + 6);
    const unsigned method = u16(header + 8);
    const std::uint32_t crc = u32(header + 14);
    const std::uint32_t compressedSize = u32(header + 18);
    const std::uint32_t size = u32(header + 22);
    // The position is now 30, just after the fixed header. The name and extra field are stepped
    // over to reach the data: lengths of 8 and 20 move it to 58.
    std::fseek(file, long(u16(header + 26) + u16(header + 28)), SEEK_CUR);

    // The clock covers building the decoder, reading the file and computing the CRC, not decoding
    // alone.
    const auto start = std::chrono::steady_clock::now();
    // The decoder pulls its input from raw, so raw is declared first and outlives it.
    FileRange raw(file, compressedSize);
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t total = 0;
    uLong check = crc32(0, nullptr, 0);
    try {
        const auto decoder = formats::zip::makeDecompressor(std::uint16_t(method), std::uint16_t(flags), size, raw);
        // One call returns at most the buffer's 1 MiB, so the count fits zlib's uInt. A return of
        // 0 ends the entry.
        while (const std::size_t got = decoder->read(buffer.data(), buffer.size())) {
            check = crc32(check, buffer.data(), uInt(got));
            total += got;
        }
    } catch (const formats::Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The figures are printed before the check, so on a mismatch they still appear, and the exit
    // status of 1 tells that they do not count.
    std::printf("method %u: %llu bytes in %.3f s, %.1f MB/s\n", method, static_cast<unsigned long long>(total), seconds,
                double(total) / seconds / 1e6);
    if (total != size || check != crc) {
        std::fprintf(stderr, "size or CRC does not match the header\n");
        return 1;
    }
    return 0;
}
