// The RAR 1.5 and 2.0 decompressors on arbitrary data. The first byte picks
// the version and whether a second, solid entry follows; the data is split
// between the entries. Declared sizes are bounded so a run stays short.

#include "formats/error.h"
#include "formats/rar/decoder.h"
#include "fuzz/packed_bytes.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    const int version = (data[0] & 1) ? 20 : 15;
    const bool twoEntries = (data[0] & 2) != 0;
    const std::uint64_t declared = std::uint64_t{1} << (8 + (data[0] >> 4)); // 256 B to 8 MiB
    ++data;
    --size;
    const std::size_t first = twoEntries ? size / 2 : size;
    try {
        auto decoder = formats::rar::makeDecoder(version, std::size_t{1} << 16);
        fuzzsupport::CountingOutput sink;
        fuzzsupport::PackedBytes a(data, first);
        decoder->decode(a, declared, sink, false);
        if (sink.total != declared) {
            __builtin_trap();
        }
        if (twoEntries) {
            fuzzsupport::PackedBytes b(data + first, size - first);
            decoder->decode(b, declared, sink, true);
        }
    } catch (const formats::Error&) {
    }
    return 0;
}
