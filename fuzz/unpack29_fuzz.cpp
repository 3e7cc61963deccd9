// Feeds arbitrary packed data to the RAR 2.9-4.x decompressor, twice: once as
// a fresh entry and once as the solid entry after it. The first bytes choose
// the dictionary size and the declared unpacked size. One decoder per
// dictionary size serves every input, as the reader reuses one for the
// entries of an archive: a fresh entry resets it, and allocating up to 4 MiB
// per input would cost most of the run time.

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "fuzz/packed_bytes.h"

#include <array>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    static std::array<std::unique_ptr<formats::rar::Decoder>, 7> decoders;
    const unsigned exponent = data[0] % 7;
    const std::uint64_t unpacked = data[1] | (std::uint64_t{data[2]} << 8) | (static_cast<std::uint64_t>(data[3] & 0x0F) << 16);
    auto& decoder = decoders[exponent];
    if (!decoder) {
        decoder = formats::rar::makeDecoder(29, std::size_t{0x10000} << exponent);
    }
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
