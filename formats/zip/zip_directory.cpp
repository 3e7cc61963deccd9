#include "formats/zip/zip_directory.h"

#include "formats/zip/decompressors.h"
#include "formats/zip/record_bytes.h"
#include "formats/zip/zip_end_records.h"
#include "formats/zip/zip_records.h"

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>

namespace formats::zip {

namespace {

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder(bytes);
    return !decoder.hasError();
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
    const std::optional<DirectoryLocation> location = locateDirectory(stream);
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
