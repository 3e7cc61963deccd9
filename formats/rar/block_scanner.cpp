/*
 * Locates the start of a RAR volume in a stream and walks its blocks by file offset. findMarker()
 * yields the marker's offset, and a BlockScanner given a start position then returns one Block per
 * next() call, reading the header into memory but leaving the data in the stream, described by
 * dataOffset and dataSize. The scanner does not check header CRCs; a caller does that through
 * Block::crcMatches(). A volume that is cut short ends the scan quietly with a warning, while
 * impossible header sizes and short reads throw.
 */
#include "formats/rar/block_scanner.h"
#include "formats/rar/file_header.h"

#include "formats/error.h"
#include "formats/rar/crc32.h"
#include "formats/rar/rar_log.h"
#include "formats/rar/stream_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace formats::rar {

namespace {

constexpr std::array<std::uint8_t, 7> kMarker{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
constexpr std::size_t kBaseHeader = 7;
constexpr std::size_t kMainHeaderSize = 13;
constexpr std::size_t kFileHeaderMin = 32;

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The marker is a block of its own whose CRC field holds "Ra"; what tells a
// real marker from the same bytes inside a stub is the main header after it.
bool mainHeaderFollows(const std::uint8_t* at, std::size_t available)
{
    // A marker too close to the end of the window to be followed by a base header does not count
    // as found.
    if (available < kMarker.size() + kBaseHeader) {
        return false;
    }
    const std::uint8_t* head = at + kMarker.size();
    return head[2] == kMainBlock && le16(head + 5) >= kMainHeaderSize;
}

} // namespace

MarkerSearch findMarker(storage::InputStream& stream, std::uint64_t streamSize)
{
    // One window covers every start position below kMaxSfxStub together with
    // the base header that must follow the marker.
    const std::size_t window = static_cast<std::size_t>(
        std::min<std::uint64_t>(streamSize, kMaxSfxStub + kMarker.size() + kBaseHeader));
    std::vector<std::uint8_t> buffer(window);
    const std::size_t got = readAt(stream, 0, buffer.data(), buffer.size());
    MarkerSearch result;
    const std::uint8_t* data = buffer.data();
    // The loop condition guarantees just the seven marker bytes at i; whatever looks further has
    // to test got for itself.
    for (std::size_t i = 0; i + kMarker.size() <= got && i < kMaxSfxStub; ++i) {
        if (data[i] != 0x52) {
            continue;
        }
        // Six bytes are common to both formats. The seventh decides: 0x00 for the older marker,
        // 0x01 followed by 0x00 for RAR 5.
        if (std::memcmp(data + i, kMarker.data(), 6) != 0) {
            continue;
        }
        if (data[i + 6] == 0x00 && mainHeaderFollows(data + i, got - i)) {
            result.kind = MarkerSearch::Kind::Found;
            result.offset = i;
            return result;
        }
        // The eighth byte lies outside what the loop condition covers, so it needs its own bound.
        if (data[i + 6] == 0x01 && i + 8 <= got && data[i + 7] == 0x00) {
            result.kind = MarkerSearch::Kind::Rar5;
            result.offset = i;
            return result;
        }
    }
    return result;
}

bool Block::crcMatches(std::size_t length) const
{
    // The sum starts at offset 2, after the stored CRC itself, so a length below 3 would cover
    // nothing or make length - 2 wrap.
    if (length < 3 || length > header.size()) {
        return false;
    }
    return headerCrc16(header.data() + 2, length - 2) == storedCrc;
}

BlockScanner::BlockScanner(storage::InputStream& stream, std::uint64_t streamSize, std::uint64_t start)
    : stream_(stream), size_(streamSize), pos_(start)
{
}

// pos_ moves on by at least the 7 bytes of a base header with each block returned, so repeated
// calls come to an end even on damaged input. When a header is rejected with an exception pos_
// stays where it was, and another call meets the same header.
std::optional<Block> BlockScanner::next()
{
    if (done_ || pos_ >= size_) {
        return std::nullopt;
    }
    if (size_ - pos_ < kBaseHeader) {
        qCWarning(lcRar) << "archive ends inside a block header at offset" << pos_;
        done_ = true;
        return std::nullopt;
    }
    std::array<std::uint8_t, kBaseHeader> base{};
    // size_ promised these bytes, so a short read means the stream disagrees with its stated size;
    // that is an error and not a normal truncated volume.
    if (readAt(stream_, pos_, base.data(), base.size()) != base.size()) {
        throw Error("cannot read the RAR archive: the file is shorter than it says");
    }
    Block block;
    block.offset = pos_;
    block.storedCrc = le16(base.data());
    block.type = base[2];
    block.flags = le16(base.data() + 3);
    const std::uint16_t headSize = le16(base.data() + 5);
    if (headSize < kBaseHeader) {
        throw Error("damaged RAR archive: block header at offset " + std::to_string(pos_) + " is too short");
    }
    if (headSize > size_ - pos_) {
        qCWarning(lcRar) << "archive ends inside a block header at offset" << pos_;
        done_ = true;
        return std::nullopt;
    }
    block.header.resize(headSize);
    if (readAt(stream_, pos_, block.header.data(), headSize) != headSize) {
        throw Error("cannot read the RAR archive: the file is shorter than it says");
    }
    const std::uint8_t* h = block.header.data();
    if (block.type == kFileBlock || block.type == kServiceBlock) {
        if (headSize < kFileHeaderMin) {
            throw Error("damaged RAR archive: file header at offset " + std::to_string(pos_) + " is too short");
        }
        // File and service blocks carry their packed size here whether or not kLongBlock is set,
        // so that flag is not consulted for them.
        block.dataSize = le32(h + 7);
        if (block.flags & fileflag::kLargeSizes) {
            if (headSize < kFileHeaderMin + 8) {
                throw Error("damaged RAR archive: file header at offset " + std::to_string(pos_) + " is too short");
            }
            // The high half follows the 32 fixed bytes, which is why 40 are required above. A low
            // half of 16 and a high half of 1 give 4294967312 bytes.
            block.dataSize |= static_cast<std::uint64_t>(le32(h + 32)) << 32;
        }
    } else if (block.flags & kLongBlock) {
        if (headSize < kBaseHeader + 4) {
            throw Error("damaged RAR archive: block header at offset " + std::to_string(pos_) + " is too short");
        }
        block.dataSize = le32(h + 7);
    }
    block.dataOffset = pos_ + headSize;
    // Cannot wrap, since headSize was checked against size_ - pos_. Comparing dataSize with what
    // is left also avoids a sum that a huge 64-bit size could overflow.
    const std::uint64_t left = size_ - block.dataOffset;
    if (block.dataSize > left) {
        qCWarning(lcRar) << "archive ends inside the data of the block at offset" << pos_;
        // dataSize keeps the declared value, so readers of this block must look at dataTruncated
        // before relying on it.
        block.dataTruncated = true;
        done_ = true;
        pos_ = size_;
    } else {
        pos_ = block.dataOffset + block.dataSize;
    }
    return block;
}

} // namespace formats::rar
