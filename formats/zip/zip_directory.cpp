#include "formats/zip/zip_directory.h"

#include "formats/rar/stream_io.h"
#include "formats/zip/decompressors.h"
#include "formats/zip/zip_records.h"

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>

namespace formats::zip {

namespace {

constexpr std::size_t kMaxComment = 0xFFFF;

std::uint64_t le(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

bool readAt(storage::InputStream& stream, std::uint64_t at, void* out, std::size_t size)
{
    return rar::readAt(stream, at, out, size) == size;
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder(bytes);
    return !decoder.hasError();
}

// Where the central directory lies, from the end records.
struct Location {
    std::uint64_t count = 0;
    std::uint64_t size = 0;
    std::uint64_t at = 0;     // in the file
    std::uint64_t shift = 0;  // bytes before the archive: added to every recorded offset
};

std::optional<Location> locateDirectory(storage::InputStream& stream)
{
    const std::uint64_t total = stream.size();
    if (total < kEndRecordSize) {
        return std::nullopt;
    }
    const std::uint64_t tailStart = total - std::min<std::uint64_t>(total, kEndRecordSize + kMaxComment);
    std::vector<unsigned char> tail(static_cast<std::size_t>(total - tailStart));
    if (!readAt(stream, tailStart, tail.data(), tail.size())) {
        return std::nullopt;
    }
    // The end record is the one whose comment reaches exactly to the end of
    // the file; a signature inside a comment does not.
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (le(end, 4) != kEndSignature || at + kEndRecordSize + le(end + 20, 2) != tail.size()) {
            continue;
        }
        const std::uint64_t endAt = tailStart + at;
        std::uint64_t disk = le(end + 4, 2);
        std::uint64_t directoryDisk = le(end + 6, 2);
        std::uint64_t onThisDisk = le(end + 8, 2);
        Location found;
        found.count = le(end + 10, 2);
        found.size = le(end + 12, 4);
        std::uint64_t offset = le(end + 16, 4);
        std::uint64_t recordAt = endAt;

        unsigned char locator[kZip64LocatorSize];
        if (endAt >= kZip64LocatorSize && readAt(stream, endAt - kZip64LocatorSize, locator, sizeof locator)
            && le(locator, 4) == kZip64LocatorSignature) {
            if (le(locator + 4, 4) != 0 || le(locator + 16, 4) > 1) {
                return std::nullopt;
            }
            // The record sits where the locator says, or (bytes prepended)
            // right before the locator.
            unsigned char record[kZip64EndSize];
            std::uint64_t zip64At = le(locator + 8, 8);
            if (!readAt(stream, zip64At, record, sizeof record) || le(record, 4) != kZip64EndSignature) {
                if (endAt < kZip64LocatorSize + kZip64EndSize) {
                    return std::nullopt;
                }
                zip64At = endAt - kZip64LocatorSize - kZip64EndSize;
                if (!readAt(stream, zip64At, record, sizeof record) || le(record, 4) != kZip64EndSignature) {
                    return std::nullopt;
                }
            }
            // Its own size counts from after the size field; it must end before the locator.
            if (zip64At + kZip64EndSize > endAt - kZip64LocatorSize
                || le(record + 4, 8) > endAt - kZip64LocatorSize - zip64At - 12) {
                return std::nullopt;
            }
            disk = le(record + 16, 4);
            directoryDisk = le(record + 20, 4);
            onThisDisk = le(record + 24, 8);
            found.count = le(record + 32, 8);
            found.size = le(record + 40, 8);
            offset = le(record + 48, 8);
            recordAt = zip64At;
        }
        if (disk != 0 || directoryDisk != 0 || onThisDisk != found.count) {
            return std::nullopt;
        }
        // The directory ends where the end records begin; a recorded offset
        // short of that is a stub before the archive (a self-extractor).
        if (found.size > recordAt || offset > recordAt - found.size) {
            return std::nullopt;
        }
        found.at = recordAt - found.size;
        found.shift = found.at - offset;
        return found;
    }
    return std::nullopt;
}

// The extra records of one header, by id; false when a record runs past the
// field. A tail shorter than a record header is padding.
template <typename Visit>
bool forEachExtra(const unsigned char* extra, std::size_t length, Visit visit)
{
    std::size_t at = 0;
    while (at + 4 <= length) {
        const auto id = static_cast<std::uint16_t>(le(extra + at, 2));
        const auto size = static_cast<std::size_t>(le(extra + at + 2, 2));
        if (at + 4 + size > length) {
            return false;
        }
        if (!visit(id, extra + at + 4, size)) {
            return false;
        }
        at += 4 + size;
    }
    return true;
}

std::optional<AesInfo> aesExtra(const unsigned char* data, std::size_t size)
{
    if (size < 7 || data[2] != 'A' || data[3] != 'E') {
        return std::nullopt;
    }
    AesInfo aes;
    aes.vendorVersion = static_cast<int>(le(data, 2));
    aes.strength = data[4];
    aes.method = static_cast<std::uint16_t>(le(data + 5, 2));
    if (aes.vendorVersion < 1 || aes.vendorVersion > 2 || aes.strength < 1 || aes.strength > 3) {
        return std::nullopt;
    }
    return aes;
}

// Version 1, the CRC of the name it stands for, the UTF-8 name. One whose
// CRC does not match is taken all the same by the other reader: not ours.
bool unicodePathExtra(const unsigned char* data, std::size_t size, DirectoryRecord& record)
{
    const auto nameCrc = ::crc32(0, reinterpret_cast<const Bytef*>(record.name.constData()),
                                 static_cast<uInt>(record.name.size()));
    if (size < 5 || data[0] != 1 || le(data + 1, 4) != nameCrc) {
        return false;
    }
    record.unicodeName = QByteArray(reinterpret_cast<const char*>(data + 5), static_cast<qsizetype>(size - 5));
    return isUtf8(record.unicodeName);
}

// One central record at `h`, its name, extra and comment all in the buffer.
std::optional<DirectoryRecord> parseCentral(const unsigned char* h)
{
    DirectoryRecord record;
    record.host = h[5];
    record.flags = static_cast<std::uint16_t>(le(h + 8, 2));
    record.method = static_cast<std::uint16_t>(le(h + 10, 2));
    record.dosTime = static_cast<std::uint16_t>(le(h + 12, 2));
    record.crc = static_cast<std::uint32_t>(le(h + 16, 4));
    record.compressedSize = le(h + 20, 4);
    record.uncompressedSize = le(h + 24, 4);
    const auto nameLength = static_cast<std::size_t>(le(h + 28, 2));
    const auto extraLength = static_cast<std::size_t>(le(h + 30, 2));
    std::uint64_t startDisk = le(h + 34, 2);
    record.externalAttributes = static_cast<std::uint32_t>(le(h + 38, 4));
    record.localHeaderOffset = le(h + 42, 4);
    record.name = QByteArray(reinterpret_cast<const char*>(h + kCentralHeaderSize),
                             static_cast<qsizetype>(nameLength));

    std::uint64_t* const markable[] = {&record.uncompressedSize, &record.compressedSize, &record.localHeaderOffset};
    const bool extrasRead = forEachExtra(
        h + kCentralHeaderSize + nameLength, extraLength,
        [&](std::uint16_t id, const unsigned char* data, std::size_t size) {
            if (id == kZip64ExtraId) {
                // Only the fields whose classic slot holds the marker, in this order.
                std::size_t at = 0;
                for (std::uint64_t* field : markable) {
                    if (*field == kMax32) {
                        if (at + 8 > size) {
                            return false;
                        }
                        *field = le(data + at, 8);
                        at += 8;
                    }
                }
                if (startDisk == kMax16) {
                    if (at + 4 > size) {
                        return false;
                    }
                    startDisk = le(data + at, 4);
                }
            } else if (id == kAesExtraId) {
                record.aes = aesExtra(data, size);
                return record.aes.has_value();
            }
            return true;
        });
    // A marker left without its Zip64 value cannot be read right.
    if (!extrasRead || startDisk != 0 || record.compressedSize == kMax32 || record.uncompressedSize == kMax32
        || record.localHeaderOffset == kMax32) {
        return std::nullopt;
    }
    return record;
}

// Checks the local header against the central record and finds where the
// data starts; the local header's own name and extra lengths decide that.
bool readLocalHeader(storage::InputStream& stream, DirectoryRecord& record, std::uint64_t directoryAt)
{
    unsigned char head[kLocalHeaderSize];
    if (record.localHeaderOffset > directoryAt || directoryAt - record.localHeaderOffset < kLocalHeaderSize
        || !readAt(stream, record.localHeaderOffset, head, sizeof head) || le(head, 4) != kLocalSignature) {
        return false;
    }
    // The other reader takes these from the local header: where they differ
    // from the central record, the archive is not ours.
    // (Bit 1 tells LZMA data ends with a marker.)
    const std::uint16_t kLocalFlags =
        kFlagEncrypted | kFlagStrongEncryption | kFlagUtf8 | (record.method == kMethodLzma ? 0x0002 : 0);
    if ((le(head + 6, 2) & kLocalFlags) != (record.flags & kLocalFlags) || le(head + 8, 2) != record.method) {
        return false;
    }
    record.localHost = head[5];
    const auto nameLength = static_cast<std::size_t>(le(head + 26, 2));
    const auto extraLength = static_cast<std::size_t>(le(head + 28, 2));
    std::vector<unsigned char> variable(nameLength + extraLength);
    if (!readAt(stream, record.localHeaderOffset + kLocalHeaderSize, variable.data(), variable.size())
        || QByteArray::fromRawData(reinterpret_cast<const char*>(variable.data()), static_cast<qsizetype>(nameLength))
               != record.name) {
        return false;
    }
    std::optional<AesInfo> localAes;
    const auto visit = [&](std::uint16_t id, const unsigned char* data, std::size_t size) {
        if (id == kUnicodePathExtraId) {
            return unicodePathExtra(data, size, record);
        }
        if (id == kAesExtraId) {
            localAes = aesExtra(data, size);
            return localAes.has_value();
        }
        return true;
    };
    const bool extrasRead = forEachExtra(variable.data() + nameLength, extraLength, visit);
    if (!extrasRead || localAes.has_value() != record.aes.has_value()
        || (localAes && (localAes->method != record.aes->method || localAes->strength != record.aes->strength))) {
        return false;
    }
    record.dataOffset = record.localHeaderOffset + kLocalHeaderSize + nameLength + extraLength;
    return record.dataOffset <= directoryAt && record.compressedSize <= directoryAt - record.dataOffset;
}

} // namespace

std::optional<std::vector<DirectoryRecord>> readDirectory(storage::InputStream& stream)
{
    const std::optional<Location> location = locateDirectory(stream);
    // Every record takes its fixed part at least: a count beyond that is damage.
    if (!location || location->count > location->size / kCentralHeaderSize) {
        return std::nullopt;
    }
    std::vector<unsigned char> central(static_cast<std::size_t>(location->size));
    if (!readAt(stream, location->at, central.data(), central.size())) {
        return std::nullopt;
    }
    std::vector<DirectoryRecord> records;
    records.reserve(static_cast<std::size_t>(location->count));
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < location->count; ++i) {
        if (central.size() - at < kCentralHeaderSize || le(central.data() + at, 4) != kCentralSignature) {
            return std::nullopt;
        }
        const unsigned char* h = central.data() + at;
        const std::size_t length = kCentralHeaderSize + le(h + 28, 2) + le(h + 30, 2) + le(h + 32, 2);
        if (length > central.size() - at) {
            return std::nullopt;
        }
        std::optional<DirectoryRecord> record = parseCentral(h);
        if (!record || ((record->flags & kFlagUtf8) != 0 && !isUtf8(record->name))) {
            return std::nullopt;
        }
        // A header recorded after the directory is no header.
        if (record->localHeaderOffset > location->at - location->shift) {
            return std::nullopt;
        }
        record->localHeaderOffset += location->shift;
        records.push_back(std::move(*record));
        at += length;
    }
    // The count and the size must describe the same records.
    if (at != central.size()) {
        return std::nullopt;
    }
    // The other reader lists entries in the order of their data.
    std::stable_sort(records.begin(), records.end(), [](const DirectoryRecord& a, const DirectoryRecord& b) {
        return a.localHeaderOffset < b.localHeaderOffset;
    });
    for (DirectoryRecord& record : records) {
        if (!readLocalHeader(stream, record, location->at)) {
            return std::nullopt;
        }
    }
    return records;
}

} // namespace formats::zip
