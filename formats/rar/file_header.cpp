/*
 * Turns the raw bytes of a file block header into a FileHeader. parseFileHeader() reads the fields
 * strictly in stored order through a ByteReader, since the optional ones shift whatever follows
 * them. A header too short for its fields throws, except in the extended times, where the failure
 * is logged and the rest is kept.
 */
#include "formats/rar/file_header.h"

#include "formats/rar/byte_reader.h"
#include "formats/rar/names.h"
#include "formats/rar/rar_log.h"

#include <algorithm>

namespace formats::rar {

namespace {

// Extended time: a u16 of four nibbles (modified, created, accessed,
// archived from the top); per nibble bit 3 = present, bit 2 = one second
// more, bits 0-1 = number of extra sub-second bytes. All but the first carry
// their own DOS time.
void readExtendedTimes(ByteReader& in, FileHeader& head)
{
    const std::uint16_t timeFlags = in.u16();
    std::optional<Timestamp>* stamps[4] = {&head.modified, &head.created, &head.accessed, &head.archived};
    for (int i = 0; i < 4; ++i) {
        // For i = 0 the top nibble is taken: flags of 0x9000 give mode 9, a modified time with one
        // extra byte.
        const unsigned mode = (timeFlags >> ((3 - i) * 4)) & 0xF;
        if (!(mode & 8)) {
            continue;
        }
        Timestamp stamp;
        if (i == 0) {
            stamp.dosTime = head.modified ? head.modified->dosTime : 0;
        } else {
            stamp.dosTime = in.u32();
        }
        const unsigned count = mode & 3;
        std::uint32_t fraction = 0;
        for (unsigned j = 0; j < count; ++j) {
            // Short fractions fill a 24-bit value from the top, so the missing bytes are the low
            // ones: two bytes land at shifts 8 and 16, a single one at 16.
            fraction |= static_cast<std::uint32_t>(in.u8()) << ((j + 3 - count) * 8);
        }
        stamp.fraction = fraction;
        stamp.addSecond = (mode & 4) != 0;
        *stamps[i] = stamp;
    }
}

} // namespace

std::size_t FileHeader::windowSize() const
{
    // A field of 3 gives 64 KiB << 3 = 512 KiB; 7 is clamped to 6, which keeps the window at 4
    // MiB.
    const unsigned bits = (flags & fileflag::kDictionaryMask) >> 5;
    return std::size_t{0x10000} << std::min(bits, 6u);
}

FileHeader parseFileHeader(const std::vector<std::uint8_t>& header)
{
    ByteReader in(header.data(), header.size(), "file header");
    FileHeader head;
    in.skip(3);
    head.flags = in.u16();
    in.skip(2); // size
    head.packSize = in.u32();
    head.unpSize = in.u32();
    head.hostOs = in.u8();
    head.fileCrc = in.u32();
    const std::uint32_t dosTime = in.u32();
    head.unpVer = in.u8();
    head.method = in.u8();
    const std::uint16_t nameSize = in.u16();
    head.attributes = in.u32();
    // The high halves sit between the attributes and the name, so they must be read before the
    // name bytes.
    if (head.flags & fileflag::kLargeSizes) {
        head.packSize |= static_cast<std::uint64_t>(in.u32()) << 32;
        head.unpSize |= static_cast<std::uint64_t>(in.u32()) << 32;
    }
    const std::uint8_t* name = in.bytes(nameSize);
    head.rawName.assign(name, name + nameSize);
    // Taken right after the name, so the salt and extended times lie outside the covered length.
    head.crcCoveredLength = in.position();
    head.name = decodeFileName(head.rawName, (head.flags & fileflag::kUnicodeName) != 0, head.hostOs);
    // Must be set before the extended times are read, as they take the modified entry's DOS time
    // from here.
    head.modified = Timestamp{dosTime, 0, false};
    if (head.flags & fileflag::kSalt) {
        const std::uint8_t* salt = in.bytes(8);
        Salt s{};
        std::copy(salt, salt + 8, s.begin());
        head.salt = s;
    }
    if (head.flags & fileflag::kExtendedTime) {
        try {
            // Stamps are stored one at a time, so those completed before a cut-off survive.
            readExtendedTimes(in, head);
        } catch (const Error&) {
            // Times are not needed to extract; a cut-off field loses only them.
            qCWarning(lcRar) << "extended time field of" << head.name << "is damaged";
        }
    }
    return head;
}

} // namespace formats::rar
