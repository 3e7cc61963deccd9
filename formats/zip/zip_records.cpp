/*
 * Lays out the records of a Deflate-only ZIP archive field by field, so the order of the put calls
 * is the format itself. The caller makes an EntryTime once per entry, appends the local header
 * before the data, a descriptor after it if the sizes were unknown, and later the central header
 * and end records. Nothing is remembered between calls: offsets, sizes and flags come from the
 * caller, and an entry's two headers agree only if given the same values. A value too big for its
 * field leaves a marker there and goes into a Zip64 structure.
 */
#include "formats/zip/zip_records.h"

#include <ctime>
#include <limits>

namespace formats::zip {

namespace {

constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kNeedsDeflate = 20;
constexpr std::uint16_t kNeedsZip64 = 45;
// Unix host, so that readers take the file mode from the external attributes.
constexpr std::uint16_t kMadeBy = (3 << 8) | kNeedsZip64;
constexpr std::uint32_t kRegularFileMode = 0100644;

constexpr std::uint8_t kTimestampHasModified = 0x01;

// Keeps only the low 16 bits, so the value must already fit or be replaced by its marker; 0x1234
// goes out as 34 12.
void put16(Bytes& out, std::uint64_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(Bytes& out, std::uint64_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

void put64(Bytes& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

void putName(Bytes& out, const std::string& name)
{
    out.insert(out.end(), name.begin(), name.end());
}

void putTimestampExtra(Bytes& out, const EntryTime& time)
{
    if (!time.hasUnixTime) {
        return;
    }
    put16(out, kTimestampExtraId);
    // Payload length: one flags byte and four bytes of time.
    put16(out, 5);
    out.push_back(kTimestampHasModified);
    put32(out, static_cast<std::uint32_t>(time.unixTime));
}

// Must match what putTimestampExtra appends, 4 bytes of id and length plus 5 of payload, because
// the headers state the extras' length before writing them.
std::size_t timestampExtraSize(const EntryTime& time)
{
    return time.hasUnixTime ? 9 : 0;
}

std::uint64_t field32(std::uint64_t value, bool inZip64)
{
    return inZip64 ? kMax32 : value;
}

} // namespace

EntryTime entryTime(std::chrono::system_clock::time_point moment)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    EntryTime result;
    if (seconds >= std::numeric_limits<std::int32_t>::min() && seconds <= std::numeric_limits<std::int32_t>::max()) {
        result.hasUnixTime = true;
        result.unixTime = static_cast<std::int32_t>(seconds);
    }
    std::tm local {};
    // On failure the zeroed fields become 1 January 1980; the day must be set because DOS days
    // count from 1.
    if (::localtime_r(&seconds, &local) == nullptr) {
        local = {};
        local.tm_year = 80;
        local.tm_mday = 1;
    }
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        result.dosDate = (1 << 5) | 1;
        result.dosTime = 0;
    } else if (year > 2107) {
        // The year has seven bits, so 1980 + 127 is the last: 31 December 2107, 23:59:58.
        result.dosDate = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        result.dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
    } else {
        // A leap second (60) has no DOS form.
        const int second = local.tm_sec > 59 ? 59 : local.tm_sec;
        // 15 March 2024 gives (44 << 9) | (3 << 5) | 15 = 0x586F.
        result.dosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
        // Seconds are kept in steps of two, so 13:45:31 is stored as 13:45:30.
        result.dosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
    }
    return result;
}

void appendLocalHeader(Bytes& out, const LocalHeader& header)
{
    const bool zip64 = header.zip64;
    put32(out, kLocalSignature);
    put16(out, zip64 ? kNeedsZip64 : kNeedsDeflate);
    // Flags pass through untouched: when sizesKnown is false the caller must have set
    // kFlagDataDescriptor itself.
    put16(out, header.flags);
    put16(out, kMethodDeflate);
    put16(out, header.time.dosTime);
    put16(out, header.time.dosDate);
    put32(out, header.sizesKnown ? header.crc : 0);
    put32(out, field32(header.sizesKnown ? header.compressedSize : 0, zip64));
    put32(out, field32(header.sizesKnown ? header.uncompressedSize : 0, zip64));
    put16(out, header.name.size());
    // 20 is the Zip64 extra whole: 4 bytes of id and length, then two 8-byte sizes.
    put16(out, timestampExtraSize(header.time) + (zip64 ? 20 : 0));
    putName(out, header.name);
    if (zip64) {
        // The local Zip64 extra holds both sizes, zero until the descriptor.
        put16(out, kZip64ExtraId);
        put16(out, 16);
        put64(out, header.sizesKnown ? header.uncompressedSize : 0);
        put64(out, header.sizesKnown ? header.compressedSize : 0);
    }
    putTimestampExtra(out, header.time);
}

// zip64 must equal the local header's, since it sets the width of the sizes: 24 bytes in all with
// it, 16 without.
void appendDataDescriptor(Bytes& out, std::uint32_t crc, std::uint64_t compressedSize,
                          std::uint64_t uncompressedSize, bool zip64)
{
    put32(out, kDescriptorSignature);
    put32(out, crc);
    if (zip64) {
        put64(out, compressedSize);
        put64(out, uncompressedSize);
    } else {
        put32(out, compressedSize);
        put32(out, uncompressedSize);
    }
}

void appendCentralHeader(Bytes& out, const CentralHeader& header)
{
    // A size of exactly 0xFFFFFFFF counts as big too, as in a 32-bit field it would read as the
    // marker.
    const bool bigUncompressed = header.localZip64 || header.uncompressedSize >= kMax32;
    const bool bigCompressed = header.localZip64 || header.compressedSize >= kMax32;
    const bool bigOffset = header.localHeaderOffset >= kMax32;
    const std::size_t zip64Size = 8 * (int(bigUncompressed) + int(bigCompressed) + int(bigOffset));
    const bool zip64 = zip64Size > 0;

    put32(out, kCentralSignature);
    put16(out, kMadeBy);
    put16(out, zip64 ? kNeedsZip64 : kNeedsDeflate);
    put16(out, header.flags);
    put16(out, kMethodDeflate);
    put16(out, header.time.dosTime);
    put16(out, header.time.dosDate);
    put32(out, header.crc);
    put32(out, field32(header.compressedSize, bigCompressed));
    put32(out, field32(header.uncompressedSize, bigUncompressed));
    put16(out, header.name.size());
    // With a timestamp and only the offset big, this is 9 + 4 + 8 = 21.
    put16(out, timestampExtraSize(header.time) + (zip64 ? 4 + zip64Size : 0));
    put16(out, 0);  // comment
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    // The Unix mode sits in the upper 16 bits of the external attributes.
    put32(out, kRegularFileMode << 16);
    put32(out, field32(header.localHeaderOffset, bigOffset));
    putName(out, header.name);
    if (zip64) {
        put16(out, kZip64ExtraId);
        put16(out, zip64Size);
        // The values carry no tags: a reader matches them to the marked 32-bit fields by this
        // fixed order, so each must be present exactly when its field holds the marker.
        if (bigUncompressed) {
            put64(out, header.uncompressedSize);
        }
        if (bigCompressed) {
            put64(out, header.compressedSize);
        }
        if (bigOffset) {
            put64(out, header.localHeaderOffset);
        }
    }
    putTimestampExtra(out, header.time);
}

void appendEndRecords(Bytes& out, std::uint64_t entryCount, std::uint64_t directorySize,
                      std::uint64_t directoryOffset)
{
    const bool manyEntries = entryCount >= kMax16;
    const bool bigSize = directorySize >= kMax32;
    const bool bigOffset = directoryOffset >= kMax32;
    if (manyEntries || bigSize || bigOffset) {
        // Holds only if these records are written straight after the directory: one at
        // 5,000,000,000 of 300 bytes puts the Zip64 end record at 5,000,000,300.
        const std::uint64_t zip64EndOffset = directoryOffset + directorySize;
        put32(out, kZip64EndSignature);
        // The 56-byte record less its 4-byte signature and this 8-byte field.
        put64(out, 44);  // size of the rest of this record
        put16(out, kMadeBy);
        put16(out, kNeedsZip64);
        put32(out, 0);  // this disk
        put32(out, 0);  // disk with the directory
        put64(out, entryCount);
        put64(out, entryCount);
        put64(out, directorySize);
        put64(out, directoryOffset);

        put32(out, kZip64LocatorSignature);
        put32(out, 0);  // disk with the Zip64 end record
        put64(out, zip64EndOffset);
        put32(out, 1);  // total disks
    }
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    // Each field is marked on its own, so a big offset alone leaves the count and size readable
    // here.
    put16(out, manyEntries ? kMax16 : entryCount);
    put16(out, manyEntries ? kMax16 : entryCount);
    put32(out, field32(directorySize, bigSize));
    put32(out, field32(directoryOffset, bigOffset));
    put16(out, 0);  // comment
}

} // namespace formats::zip
