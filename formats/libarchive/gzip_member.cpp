#include "formats/libarchive/gzip_member.h"

#include "formats/error.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace formats::libarchive {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

std::uint32_t crc32Of(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    // zlib takes the length as uInt.
    while (size > 0) {
        const auto part = static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
        crc = static_cast<std::uint32_t>(::crc32(crc, data, part));
        data += part;
        size -= part;
    }
    return crc;
}

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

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

// One inflate stream for a gzip wrapper, ended on every way out.
class Inflater {
public:
    Inflater()
    {
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
            throw Error("cannot set up the GZip check");
        }
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream_); }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
};

} // namespace

void GzipCheck::add(const void* data, std::size_t size)
{
    crc_ = crc32Of(crc_, static_cast<const unsigned char*>(data), size);
    length_ += size;
}

void GzipCheck::verify(storage::InputStream& stream, std::uint64_t base) const
{
    if (trailerMatches(stream, base) || membersMatch(stream, base)) {
        return;
    }
    throw Error("the GZip data is damaged: its CRC or length check failed");
}

bool GzipCheck::trailerMatches(storage::InputStream& stream, std::uint64_t base) const
{
    const std::uint64_t total = stream.size();
    if (total < base + 18) { // the smallest member: header, empty block, trailer
        return false;
    }
    std::array<unsigned char, 8> trailer{};
    stream.seek(total - trailer.size());
    if (!readFully(stream, trailer.data(), trailer.size())) {
        return false;
    }
    return littleEndian32(trailer.data()) == crc_
           && littleEndian32(trailer.data() + 4) == static_cast<std::uint32_t>(length_);
}

bool gzipHeaderHasName(storage::InputStream& stream, std::uint64_t base)
{
    constexpr unsigned char kNameFlag = 0x08;
    std::array<unsigned char, 4> head{};
    stream.seek(base);
    return readFully(stream, head.data(), head.size()) && (head[3] & kNameFlag) != 0;
}

namespace {

struct Totals {
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
};

// Inflates every member from byte `base`; none when one is damaged or cut.
std::optional<Totals> inflateMembers(storage::InputStream& stream, std::uint64_t base)
{
    Inflater inflater;
    z_stream* z = inflater.get();
    std::vector<unsigned char> in(kBlock);
    std::vector<unsigned char> out(kBlock);
    stream.seek(base);

    // Keeps at least `want` unread bytes in the input buffer; false at the end.
    const auto refill = [&](std::size_t want) {
        if (z->avail_in >= want) {
            return true;
        }
        if (z->avail_in > 0) {
            std::memmove(in.data(), z->next_in, z->avail_in);
        }
        z->next_in = in.data();
        while (z->avail_in < want) {
            const std::size_t n = stream.read(in.data() + z->avail_in, in.size() - z->avail_in);
            if (n == 0) {
                return false;
            }
            z->avail_in += static_cast<uInt>(n);
        }
        return true;
    };

    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    for (;;) {
        if (!refill(1)) {
            return std::nullopt; // cut off inside a member
        }
        z->next_out = out.data();
        z->avail_out = static_cast<uInt>(out.size());
        const int result = inflate(z, Z_NO_FLUSH);
        const std::size_t produced = out.size() - z->avail_out;
        crc = crc32Of(crc, out.data(), produced);
        length += produced;
        if (result == Z_STREAM_END) {
            // Another member follows only where its magic and method are;
            // other trailing bytes are ignored, as libarchive does.
            if (!refill(3) || z->next_in[0] != 0x1f || z->next_in[1] != 0x8b || z->next_in[2] != 8) {
                break;
            }
            if (inflateReset(z) != Z_OK) {
                return std::nullopt;
            }
        } else if (result != Z_OK && !(result == Z_BUF_ERROR && z->avail_in == 0)) {
            return std::nullopt;
        }
    }
    return Totals{crc, length};
}

} // namespace

bool GzipCheck::membersMatch(storage::InputStream& stream, std::uint64_t base) const
{
    const std::optional<Totals> totals = inflateMembers(stream, base);
    return totals && totals->crc == crc_ && totals->length == length_;
}

std::optional<std::uint64_t> gzipContentLength(storage::InputStream& stream, std::uint64_t base)
{
    const std::optional<Totals> totals = inflateMembers(stream, base);
    if (!totals) {
        return std::nullopt;
    }
    return totals->length;
}

bool isEmptyGzip(storage::InputStream& stream, std::uint64_t base)
{
    std::array<unsigned char, 3> magic{};
    stream.seek(base);
    if (!readFully(stream, magic.data(), magic.size()) || magic[0] != 0x1f || magic[1] != 0x8b || magic[2] != 8) {
        return false;
    }
    return gzipContentLength(stream, base) == std::uint64_t{0};
}

std::int64_t gzipDeclaredSize(storage::InputStream& stream, std::uint64_t base)
{
    // Counting small files costs little and is exact for several members too.
    constexpr std::uint64_t kCountBelow = 16 * 1024 * 1024;
    // Deflate packs at most about 1032 bytes into one.
    constexpr std::uint64_t kMaxRatio = 1032;
    const std::uint64_t total = stream.size();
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
        stream.seek(base + head.size() + extra.size() + (std::uint64_t{extra[0]} | std::uint64_t{extra[1]} << 8));
    }
    QByteArray name;
    unsigned char c = 0;
    while (name.size() < 4096 && readFully(stream, &c, 1) && c != 0) {
        name.append(static_cast<char>(c));
    }
    return c == 0 ? name : QByteArray();
}

} // namespace formats::libarchive
