#include "formats/zip/zip_end_records.h"

#include "formats/zip/record_bytes.h"
#include "formats/zip/zip_records.h"

#include <algorithm>
#include <vector>

namespace formats::zip {

namespace {

constexpr std::size_t kMaxComment = 0xFFFF;

} // namespace

std::optional<DirectoryLocation> locateDirectory(storage::InputStream& stream)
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
        DirectoryLocation found;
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

} // namespace formats::zip
