/*
 * Checks that the header range declared in the first 32 bytes of a 7z stream fits inside the
 * stream, before libarchive opens it. Those bytes are gathered in a loop, compared with the
 * signature and then decoded as little-endian numbers. A start that is too short or has another
 * signature passes without an error.
 */
#include "formats/libarchive/seven_zip_bounds.h"

#include "formats/error.h"

#include <array>
#include <cstring>

namespace formats::libarchive {

namespace {

constexpr std::size_t kSignatureHeader = 32;
constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

std::uint64_t u64le(const unsigned char* p)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

} // namespace

void checkSevenZipBounds(storage::InputStream& stream, std::uint64_t base)
{
    const std::uint64_t saved = stream.position();
    std::array<unsigned char, kSignatureHeader> header {};
    std::size_t got = 0;
    stream.seek(base);
    while (got < header.size()) {
        const std::size_t n = stream.read(header.data() + got, header.size() - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    stream.seek(saved);
    if (got < header.size() || std::memcmp(header.data(), kSignature, sizeof kSignature) != 0) {
        return; // not a 7z signature: libarchive's own test decides
    }
    const std::uint64_t offset = u64le(header.data() + 12);
    const std::uint64_t size = u64le(header.data() + 20);
    const std::uint64_t total = stream.size();
    const std::uint64_t available = total > base + kSignatureHeader ? total - base - kSignatureHeader : 0;
    // Subtracting, rather than adding offset and size, keeps huge declared values from wrapping
    // past the test. With 200 bytes available, offset 150 and size 60 fail because 60 exceeds the
    // 50 left.
    if (offset > available || size > available - offset) {
        throw Error("the 7z archive is damaged: its header lies beyond the end of the file");
    }
}

} // namespace formats::libarchive
