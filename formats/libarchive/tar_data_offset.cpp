/*
 * Finds the byte where a TAR member's data begins by walking its headers again, apart from
 * libarchive, and answers only when the name and size agree with what libarchive reported.
 * tarDataOffset reads a block, checks its sum, and either steps over an extension header with its
 * payload or takes the block as the member's own. Pax and GNU long-name values gather in one
 * Extensions object on the way and take precedence over the header's fields. The stream stays
 * wherever the last read left it, so a caller sharing it has to seek again.
 */
#include "formats/libarchive/tar_data_offset.h"

#include <array>
#include <cstring>

namespace formats::libarchive {

namespace {

constexpr std::size_t kBlock = 512;
// A member with more headers or longer extensions than these is left to libarchive.
constexpr int kMostHeaders = 8;
constexpr std::uint64_t kLongestExtension = 1 << 20;

using Header = std::array<unsigned char, kBlock>;

// A stream may return fewer bytes than asked for, so this reads on until the buffer is full. A
// read of 0 bytes before that means the data ended early and gives false.
bool readFully(storage::InputStream& stream, std::uint64_t offset, void* buffer, std::size_t size)
{
    stream.seek(offset);
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = stream.read(bytes + got, size - got);
        if (n == 0) {
            return false;
        }
        got += n;
    }
    return true;
}

// An octal field as tar writes it (leading blanks, then digits up to the
// first other byte), or a size in base 256 for members past 8 GiB.
std::optional<std::uint64_t> number(const unsigned char* field, std::size_t size)
{
    std::uint64_t value = 0;
    // The top bit marks base 256, the next one the sign, and the other six bits begin the value. A
    // size field ending in 02 00 00 00 00 gives 2 << 32, or 8 GiB, one more than eleven octal
    // digits can hold.
    if (field[0] & 0x80) {
        if (field[0] & 0x40) {
            return std::nullopt; // negative
        }
        value = field[0] & 0x3f;
        for (std::size_t i = 1; i < size; ++i) {
            // Stopping at 2^55 before a shift by 8 keeps the result below 2^63, so it also fits a
            // signed 64-bit size. The octal loop does the same with 2^60 and a shift by 3.
            if (value >> 55) {
                return std::nullopt;
            }
            value = value << 8 | field[i];
        }
        return value;
    }
    std::size_t i = 0;
    while (i < size && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60) {
            return std::nullopt;
        }
        value = value << 3 | static_cast<std::uint64_t>(field[i] - '0');
    }
    // A field without any digits gives 0, not nullopt.
    return value;
}

// The checksum counts the checksum field as blanks; old writers summed signed bytes.
bool checksumHolds(const Header& header)
{
    const auto recorded = number(header.data() + 148, 8);
    std::uint64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const unsigned char byte = i >= 148 && i < 156 ? ' ' : header[i];
        unsignedSum += byte;
        signedSum += static_cast<signed char>(byte);
    }
    // An all-zero block, as at the end of an archive, fails here: its recorded sum reads as 0,
    // while the eight blanks alone add up to 8 * 32 = 256.
    return recorded && (*recorded == unsignedSum || static_cast<std::int64_t>(*recorded) == signedSum);
}

// A value that fills its field has no terminating NUL, so the search for one stops at the field's
// size.
QByteArray field(const Header& header, std::size_t offset, std::size_t size)
{
    const char* start = reinterpret_cast<const char*>(header.data()) + offset;
    return QByteArray(start, static_cast<qsizetype>(::strnlen(start, size)));
}

struct Extensions {
    std::optional<QByteArray> name;
    std::optional<std::uint64_t> size;
};

// Pax records, "LENGTH key=value\n" each; false when they do not parse or
// describe a sparse member.
bool readPax(const QByteArray& records, Extensions& extensions)
{
    qsizetype at = 0;
    while (at < records.size()) {
        const qsizetype space = records.indexOf(' ', at);
        bool ok = false;
        const qsizetype length = space > at ? records.mid(at, space - at).toLongLong(&ok) : 0;
        // LENGTH counts its own digits, the blank and the newline. In "12 path=abc\n" the blank is
        // at 2 and the newline at 11, which leaves a record of 12 - 2 - 2 = 8 bytes.
        if (!ok || length <= space - at + 1 || at + length > records.size() || records[at + length - 1] != '\n') {
            return false;
        }
        const QByteArray record = records.mid(space + 1, at + length - space - 2);
        const qsizetype equals = record.indexOf('=');
        if (equals <= 0) {
            return false;
        }
        const QByteArray key = record.left(equals);
        const QByteArray value = record.mid(equals + 1);
        if (key.startsWith("GNU.sparse.")) {
            return false;
        }
        if (key == "path") {
            extensions.name = value;
        } else if (key == "size") {
            const qulonglong size = value.toULongLong(&ok);
            if (!ok) {
                return false;
            }
            extensions.size = size;
        }
        at += length;
    }
    return true;
}

// The name as the member's own header records it: ustar keeps a prefix apart.
QByteArray headerName(const Header& header)
{
    const QByteArray name = field(header, 0, 100);
    // GNU tar writes a blank after "ustar" and uses the bytes at 345 differently, so the NUL has
    // to be part of the comparison.
    const bool ustar = std::memcmp(header.data() + 257, "ustar\0", 6) == 0;
    const QByteArray prefix = ustar ? field(header, 345, 155) : QByteArray();
    if (prefix.isEmpty()) {
        return name;
    }
    return prefix.endsWith('/') ? prefix + name : prefix + '/' + name;
}

} // namespace

std::optional<std::uint64_t> tarDataOffset(storage::InputStream& stream, std::uint64_t headerOffset,
                                           const TarMember& member)
{
    Extensions extensions;
    std::uint64_t at = headerOffset;
    for (int seen = 0; seen < kMostHeaders; ++seen) {
        Header header{};
        if (!readFully(stream, at, header.data(), kBlock) || !checksumHolds(header)) {
            return std::nullopt;
        }
        const auto size = number(header.data() + 124, 12);
        if (!size) {
            return std::nullopt;
        }
        const char type = static_cast<char>(header[156]);
        if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
            // The size comes from the archive, so it is capped before it decides how much memory
            // to allocate.
            if (*size > kLongestExtension) {
                return std::nullopt;
            }
            QByteArray data(static_cast<qsizetype>(*size), Qt::Uninitialized);
            if (!readFully(stream, at + kBlock, data.data(), data.size())) {
                return std::nullopt;
            }
            // Only 'x' and 'L' payloads change the expected name or size; those of 'g' and 'K' are
            // read and passed over.
            if (type == 'x' && !readPax(data, extensions)) {
                return std::nullopt;
            }
            if (type == 'L') {
                extensions.name = QByteArray(data.constData(), static_cast<qsizetype>(::strnlen(data.constData(), data.size())));
            }
            // Payloads are padded to whole blocks: 600 bytes occupy 1024, so the next header lies
            // 512 + 1024 = 1536 bytes further on.
            at += kBlock + (*size + kBlock - 1) / kBlock * kBlock;
            continue;
        }
        if (type != '0' && type != '\0' && type != '7') {
            return std::nullopt;
        }
        const QByteArray name = extensions.name.value_or(headerName(header));
        const std::uint64_t dataSize = extensions.size.value_or(*size);
        if ((name != member.name && name != member.utf8Name) || dataSize != static_cast<std::uint64_t>(member.size)) {
            return std::nullopt;
        }
        return at + kBlock;
    }
    // The member's own header counts towards the limit, so at most seven extension headers may
    // precede it.
    return std::nullopt;
}

} // namespace formats::libarchive
