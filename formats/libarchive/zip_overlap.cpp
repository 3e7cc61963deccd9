/*
 * Refuses a ZIP whose central directory places entries over each other, before any of them is
 * unpacked here. The directory is located from the end of the stream and read into memory whole,
 * then each usable record becomes a span of absolute offsets, with Zip64 values and any leading
 * stub taken into account. Sorting the spans brings overlapping ones next to each other. A
 * directory that cannot be found or read ends the check quietly, and a bad record ends only the
 * gathering, so the spans collected before it are still compared.
 */
#include "formats/libarchive/zip_overlap.h"

#include "formats/error.h"
#include "formats/rar/stream_io.h"
#include "formats/zip/zip_records.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace formats::libarchive {

namespace {

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::uint64_t kLocalHeaderSize = 30;

// Assembles a little-endian number from its last byte down, so the bytes 34 12 give 0x1234. Up to
// 8 bytes fit.
std::uint64_t le(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// A short read counts as failure, so callers never look at a partly filled buffer.
bool readAt(storage::InputStream& stream, std::uint64_t at, unsigned char* out, std::size_t size)
{
    return rar::readAt(stream, at, out, size) == size;
}

struct Directory {
    std::uint64_t offset = 0; // absolute
    std::uint64_t size = 0;
    std::uint64_t shift = 0;  // added to every recorded offset (bytes before the archive)
};

// Finds the central directory through the end record (and its Zip64 form).
bool findDirectory(storage::InputStream& stream, std::uint64_t base, Directory& dir)
{
    const std::uint64_t total = stream.size();
    if (total < base + kEndRecordSize) {
        return false;
    }
    // The end record may be followed by a comment of up to 0xFFFF bytes, and the Zip64 locator
    // takes the 20 bytes before it, so the tail has to cover more than the record itself.
    const std::uint64_t tailSize = std::min<std::uint64_t>(total - base, kEndRecordSize + 0xFFFF + 20 + 56);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    const std::uint64_t tailStart = total - tailSize;
    if (!readAt(stream, tailStart, tail.data(), tail.size())) {
        return false;
    }
    // Searches backwards, so the last matching record wins. The signature can also occur by
    // chance, hence the added demand that the comment it declares fits in the tail; bytes after
    // that comment are tolerated.
    for (std::size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
        const unsigned char* end = tail.data() + at;
        if (le(end, 4) != zip::kEndSignature || at + kEndRecordSize + le(end + 20, 2) > tail.size()) {
            continue;
        }
        std::uint64_t size = le(end + 12, 4);
        std::uint64_t offset = le(end + 16, 4);
        const std::uint64_t endAt = tailStart + at;
        std::uint64_t recordAt = endAt;
        // With Zip64 the locator leads to a larger end record holding 64-bit values. That record
        // then marks the end of the directory, which is why recordAt moves to it.
        if (at >= 20 && le(end - 20, 4) == zip::kZip64LocatorSignature) {
            unsigned char record[56];
            const std::uint64_t zip64At = base + le(end - 12, 8);
            if (!readAt(stream, zip64At, record, sizeof record) || le(record, 4) != zip::kZip64EndSignature) {
                return false;
            }
            size = le(record + 40, 8);
            offset = le(record + 48, 8);
            recordAt = zip64At;
        }
        // A stub before the archive (a self-extractor) moves everything by
        // the same amount; the directory ends where its end record begins.
        if (size > recordAt - base || offset > recordAt - base - size) {
            return false;
        }
        dir.size = size;
        dir.offset = recordAt - size;
        // With base 0, an end record at 1500, a size of 200 and a recorded offset of 1000, the
        // directory really starts at 1300 and the shift is 300. The check above keeps both
        // subtractions from going below zero.
        dir.shift = dir.offset - base - offset;
        return true;
    }
    return false;
}

// The Zip64 extra field's values for the central header's fields that read 0xFFFFFFFF.
void applyZip64(const unsigned char* extra, std::size_t length, std::uint64_t& compressed, std::uint64_t& local,
                bool uncompressedMissing)
{
    for (std::size_t at = 0; at + 4 <= length;) {
        const auto id = le(extra + at, 2);
        const auto size = static_cast<std::size_t>(le(extra + at + 2, 2));
        if (at + 4 + size > length) {
            return;
        }
        if (id == 0x0001) {
            std::size_t field = at + 4;
            const std::size_t fieldEnd = at + 4 + size;
            // The values stand in a fixed order, uncompressed size, compressed size, local offset,
            // and each is present only if its 32-bit field is full. An unneeded uncompressed size
            // must therefore still be stepped over; if only the offset is missing, it comes first.
            if (uncompressedMissing) {
                field += 8;
            }
            if (compressed == zip::kMax32 && field + 8 <= fieldEnd) {
                compressed = le(extra + field, 8);
                field += 8;
            }
            if (local == zip::kMax32 && field + 8 <= fieldEnd) {
                local = le(extra + field, 8);
            }
            return;
        }
        at += 4 + size;
    }
}

} // namespace

void checkZipEntriesApart(storage::InputStream& stream, std::uint64_t base)
{
    const std::uint64_t saved = stream.position();
    Directory dir;
    std::vector<unsigned char> central;
    // The directory size is held against the stream's length before it is used to allocate memory.
    const bool found = findDirectory(stream, base, dir) && dir.size <= stream.size();
    if (found) {
        central.resize(static_cast<std::size_t>(dir.size));
    }
    const bool read = found && readAt(stream, dir.offset, central.data(), central.size());
    // Restored before the result is looked at, so the position is back in place both on the early
    // return and when an overlap throws.
    stream.seek(saved);
    if (!read) {
        return; // the reader says what is wrong
    }
    // Each entry takes at least its local header's fixed part and its
    // compressed data from its local header on: a lower bound, so a sound
    // archive is never refused, however its headers are padded.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (std::size_t at = 0; at + kCentralHeaderSize <= central.size();) {
        const unsigned char* h = central.data() + at;
        if (le(h, 4) != zip::kCentralSignature) {
            break;
        }
        const auto nameLength = static_cast<std::size_t>(le(h + 28, 2));
        const auto extraLength = static_cast<std::size_t>(le(h + 30, 2));
        const auto commentLength = static_cast<std::size_t>(le(h + 32, 2));
        const std::size_t next = at + kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (next > central.size()) {
            break;
        }
        std::uint64_t compressed = le(h + 20, 4);
        std::uint64_t local = le(h + 42, 4);
        applyZip64(h + kCentralHeaderSize + nameLength, extraLength, compressed, local, le(h + 24, 4) == zip::kMax32);
        const std::uint64_t start = base + dir.shift + local;
        if (start >= dir.offset || compressed > dir.offset - start) {
            break; // damage of another kind: left to the reader
        }
        // The fixed 30 bytes can carry the bound past the directory even when the data fits, so it
        // is cut there: from 960 with 20 bytes of data and the directory at 1000, the span is 40
        // long, not 50.
        spans.emplace_back(start, start + std::min(kLocalHeaderSize + compressed, dir.offset - start));
        at = next;
    }
    std::sort(spans.begin(), spans.end());
    // Comparing neighbours is enough: if a span reaches into a later one, it also reaches into the
    // next in order. Spans that merely touch, such as 0-80 and 80-150, pass, while two records
    // naming the same local header do not.
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            throw Error("the ZIP archive is refused: the data of its entries overlap, which only a zip bomb needs");
        }
    }
}

} // namespace formats::libarchive
