/*
 * Answers questions about a gzip stream without writing its content: whether a name is stored,
 * which name, how long the content is and whether there is none. Header questions are settled from
 * a few bytes at `base`, while lengths come from inflating through GzipInflater or, for large
 * files, from the last eight bytes. The functions share no state except the stream, whose position
 * they move and do not restore, so a caller that needs its place must seek back, as isFormat does.
 */
#include "formats/libarchive/gzip_member.h"

#include "formats/error.h"
#include "formats/libarchive/gzip_inflater.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace formats::libarchive {

namespace {

std::uint32_t littleEndian32(const unsigned char* p)
{
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more cannot run
    // into a sign bit. Bytes 00 10 00 00 give 4096.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Repeats short reads until `size` bytes are in; on false the buffer may be partly filled.
bool readFully(storage::InputStream& stream, unsigned char* buffer, std::size_t size)
{
    while (size > 0) {
        const std::size_t n = stream.read(buffer, size);
        if (n == 0) {
            return false;
        }
        buffer += n;
        size -= n;
    }
    return true;
}

} // namespace

bool gzipHeaderHasName(storage::InputStream& stream, std::uint64_t base)
{
    constexpr unsigned char kNameFlag = 0x08;
    std::array<unsigned char, 4> head{};
    stream.seek(base);
    return readFully(stream, head.data(), head.size()) && (head[3] & kNameFlag) != 0;
}

namespace {

constexpr std::size_t kBlock = 256 * 1024;

// What the members from byte `base` hold, counted up to `limit` bytes; none
// when a member is damaged or cut.
std::optional<std::uint64_t> countContent(storage::InputStream& stream, std::uint64_t base, std::uint64_t limit)
{
    try {
        GzipInflater inflater(stream, base);
        std::vector<unsigned char> out(kBlock);
        std::uint64_t length = 0;
        // The limit is tested only between blocks, so the result can exceed it by up to one block.
        // With limit 0 the first non-empty read ends the loop and later members stay unchecked; a
        // result of 0 means the inflater reached its end.
        while (length <= limit) {
            const std::size_t n = inflater.read(out.data(), out.size());
            if (n == 0) {
                return length;
            }
            length += n;
        }
        return length;
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::uint64_t> gzipContentLength(storage::InputStream& stream, std::uint64_t base)
{
    return countContent(stream, base, std::numeric_limits<std::uint64_t>::max());
}

bool isEmptyGzip(storage::InputStream& stream, std::uint64_t base)
{
    std::array<unsigned char, 3> magic{};
    stream.seek(base);
    if (!readFully(stream, magic.data(), magic.size()) || magic[0] != 0x1f || magic[1] != 0x8b || magic[2] != 8) {
        return false;
    }
    // Any content at all settles it: no need to inflate the rest.
    return countContent(stream, base, 0) == std::uint64_t{0};
}

std::int64_t gzipDeclaredSize(storage::InputStream& stream, std::uint64_t base)
{
    // Counting small files costs little and is exact for several members too.
    constexpr std::uint64_t kCountBelow = 16 * 1024 * 1024;
    // Deflate packs at most about 1032 bytes into one.
    constexpr std::uint64_t kMaxRatio = 1032;
    const std::uint64_t total = stream.size();
    // The first test also keeps the unsigned subtraction from wrapping when `base` lies near or
    // past the end.
    if (total >= base + 18 && total - base >= kCountBelow) {
        std::array<unsigned char, 8> trailer{};
        stream.seek(total - trailer.size());
        if (readFully(stream, trailer.data(), trailer.size())) {
            const std::uint64_t length = littleEndian32(trailer.data() + 4);
            const bool padding = std::all_of(trailer.begin(), trailer.end(), [](unsigned char c) { return c == 0; });
            // A trailer too short for the data belongs to a last member of
            // several, or wrapped past 4 GiB.
            if (!padding && (length + 1) * kMaxRatio >= total - base) {
                return static_cast<std::int64_t>(length);
            }
        }
    }
    const std::optional<std::uint64_t> length = gzipContentLength(stream, base);
    // Damaged content and empty content both give 0 here.
    return length ? static_cast<std::int64_t>(*length) : 0;
}

QByteArray gzipHeaderName(storage::InputStream& stream, std::uint64_t base)
{
    constexpr unsigned char kExtraFlag = 0x04;
    constexpr unsigned char kNameFlag = 0x08;
    std::array<unsigned char, 10> head{};
    stream.seek(base);
    if (!readFully(stream, head.data(), head.size()) || (head[3] & kNameFlag) == 0) {
        return {};
    }
    if ((head[3] & kExtraFlag) != 0) {
        std::array<unsigned char, 2> extra{};
        if (!readFully(stream, extra.data(), extra.size())) {
            return {};
        }
        // The extra field precedes the name and is jumped by its two-byte length: 05 01 means 261
        // bytes, so the name starts at `base` + 273.
        stream.seek(base + head.size() + extra.size() + (std::uint64_t{extra[0]} | std::uint64_t{extra[1]} << 8));
    }
    QByteArray name;
    unsigned char c = 0;
    while (name.size() < 4096 && readFully(stream, &c, 1) && c != 0) {
        name.append(static_cast<char>(c));
    }
    // A non-zero `c` means the name hit the 4096-byte cap or the stream ended before the
    // terminator; it is dropped, not truncated.
    return c == 0 ? name : QByteArray();
}

} // namespace formats::libarchive
