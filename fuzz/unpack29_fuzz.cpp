// Feeds arbitrary packed data to the RAR 2.9-4.x decompressor, twice: once as
// a fresh entry and once as the solid entry after it. The first bytes choose
// the dictionary size and the declared unpacked size.

#include "formats/error.h"
#include "formats/rar/decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

class Input : public formats::rar::PackedInput {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    std::size_t read(std::uint8_t* buffer, std::size_t size) override
    {
        // Odd chunk sizes, so refills happen at varying places.
        const std::size_t n = std::min({size, size_ - at_, std::size_t{4099}});
        std::memcpy(buffer, data_ + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Discard : public formats::rar::UnpackedOutput {
public:
    void write(const std::uint8_t*, std::size_t size) override
    {
        total += size;
        if (total > limit) {
            __builtin_trap(); // more output than the entry declares
        }
    }
    std::uint64_t total = 0;
    std::uint64_t limit = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::size_t window = std::size_t{0x10000} << (data[0] % 7);
    const std::uint64_t unpacked = data[1] | (std::uint64_t{data[2]} << 8) | (static_cast<std::uint64_t>(data[3] & 0x0F) << 16);
    auto decoder = formats::rar::makeDecoder(29, window);
    for (const bool solid : {false, true}) {
        Input in(data + 4, size - 4);
        Discard out;
        out.limit = unpacked;
        try {
            decoder->decode(in, unpacked, out, solid);
        } catch (const formats::Error&) {
        }
    }
    return 0;
}
