// Feeds arbitrary packed data to the RAR 2.9-4.x decompressor, twice: once as
// a fresh entry and once as the solid entry after it. The first bytes choose
// the dictionary size and the declared unpacked size.

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "fuzz/packed_bytes.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::size_t window = std::size_t{0x10000} << (data[0] % 7);
    const std::uint64_t unpacked = data[1] | (std::uint64_t{data[2]} << 8) | (static_cast<std::uint64_t>(data[3] & 0x0F) << 16);
    auto decoder = formats::rar::makeDecoder(29, window);
    for (const bool solid : {false, true}) {
        fuzzsupport::PackedBytes in(data + 4, size - 4, 4099);
        fuzzsupport::CountingOutput out(unpacked);
        try {
            decoder->decode(in, unpacked, out, solid);
        } catch (const formats::Error&) {
        }
    }
    return 0;
}
