/*
 * Walks the blocks of one RAR 1.5-4.x stream and collects the main header's flags, the file parts
 * and the end block's volume number. scanVolume locates the marker, requires a main header as the
 * first block, then loops until an end block or until the scanner has no more blocks. The check
 * helpers decide which CRC mismatches are only logged and which end the scan with an Error. Packed
 * file data is not read here, only its offset is recorded.
 */
#include "formats/rar/volume_scan.h"

#include "formats/error.h"
#include "formats/rar/block_scanner.h"
#include "formats/rar/byte_reader.h"
#include "formats/rar/crc32.h"
#include "formats/rar/rar_log.h"
#include "formats/rar/stream_io.h"

#include <algorithm>

namespace formats::rar {

namespace {

constexpr std::size_t kMainHeaderSize = 13;
constexpr std::uint16_t kEndHasDataCrc = 0x0002;
constexpr std::uint16_t kEndHasVolumeNumber = 0x0008;

void checkMainHeader(const Block& block, const std::string& where)
{
    if (block.type != kMainBlock) {
        throw Error("damaged RAR archive: " + where + " has no main header");
    }
    // Tested before the CRC so that the old-comment check below has its 13 bytes to cover.
    if (block.header.size() < kMainHeaderSize) {
        throw Error("damaged RAR archive: the main header of " + where + " is too short");
    }
    if (block.crcMatches()) {
        return;
    }
    // With this flag set a mismatch never ends the scan: if the first 13 bytes alone do not match
    // either, it is only logged.
    if (block.flags & mainflag::kOldComment) {
        // RAR 1.5/2.0 leave an embedded comment out of the header's CRC.
        if (!block.crcMatches(kMainHeaderSize)) {
            qCWarning(lcRar) << "main header CRC mismatch in" << where.c_str() << "(old comment), reading on";
        }
        return;
    }
    throw Error("damaged RAR archive: the main header of " + where + " fails its CRC check");
}

void checkFileHeader(const Block& block, const FileHeader& head, const std::string& where)
{
    if (block.crcMatches()) {
        return;
    }
    // With an old comment inside the header, the CRC may cover only the part up to
    // crcCoveredLength.
    if ((head.flags & fileflag::kOldComment) && block.crcMatches(head.crcCoveredLength)) {
        return;
    }
    // A mismatch is fatal only for headers of unpack version 29 and up without an old comment; for
    // others the parsed fields are used as they are.
    if ((head.flags & fileflag::kOldComment) || head.unpVer < 29) {
        qCWarning(lcRar) << "header CRC mismatch for" << head.name << "in" << where.c_str() << ", reading on";
        return;
    }
    throw Error("damaged RAR archive: the header of " + head.name.toStdString() + " in " + where
                + " fails its CRC check");
}

// RAR 2.x old sub-blocks (Unix owner and the like) cover their data with the
// header CRC too.
constexpr std::uint64_t kMaxCoveredData = 64 * 1024;

// Tries the header alone first, then header and data together. The data is read only when it is
// complete and at most 64 KiB, which bounds the allocation below.
bool skippedBlockCrcMatches(const Block& block, storage::InputStream& stream)
{
    if (block.crcMatches()) {
        return true;
    }
    // A block header always holds its CRC; the size test also keeps the
    // optimiser from assuming a negative header part.
    if (block.dataSize == 0 || block.dataSize > kMaxCoveredData || block.dataTruncated || block.header.size() < 2) {
        return false;
    }
    // The first two header bytes are the stored CRC and are left out of the sum: a 32-byte header
    // with 100 bytes of data gives 30 + 100 = 130 covered bytes.
    const std::size_t headerPart = block.header.size() - 2;
    std::vector<std::uint8_t> covered(headerPart + static_cast<std::size_t>(block.dataSize));
    std::copy(block.header.begin() + 2, block.header.end(), covered.begin());
    if (readAt(stream, block.dataOffset, covered.data() + headerPart, static_cast<std::size_t>(block.dataSize))
        != block.dataSize) {
        return false;
    }
    return headerCrc16(covered.data(), covered.size()) == block.storedCrc;
}

std::optional<std::uint16_t> endBlockVolumeNumber(const Block& block)
{
    if (!(block.flags & kEndHasVolumeNumber)) {
        return std::nullopt;
    }
    if (!block.crcMatches()) {
        qCWarning(lcRar) << "end block CRC mismatch, its volume number is ignored";
        return std::nullopt;
    }
    ByteReader in(block.header.data(), block.header.size(), "end block");
    try {
        // CRC, type, flags and header size take 7 bytes. The number follows at offset 7, or at 11
        // when the 4-byte data CRC comes before it.
        in.skip(7);
        if (block.flags & kEndHasDataCrc) {
            in.skip(4);
        }
        return in.u16();
    } catch (const Error&) {
        // The header ended before the number did, which is treated like an end block without one.
        return std::nullopt;
    }
}

} // namespace

// partBudget is lowered by one for each file part found and left at its new value, so a caller
// passing the same variable for several volumes limits their sum.
VolumeScan scanVolume(storage::InputStream& stream, const std::string& where, std::size_t& partBudget)
{
    VolumeScan scan;
    scan.size = stream.size();
    const MarkerSearch marker = findMarker(stream, scan.size);
    if (marker.kind == MarkerSearch::Kind::Rar5) {
        throw Error("RAR 5 archives are not supported (" + where + ")");
    }
    if (marker.kind != MarkerSearch::Kind::Found) {
        throw Error("not a RAR archive (" + where + ")");
    }
    // The marker is 7 bytes long, so the first block starts right behind it.
    BlockScanner blocks(stream, scan.size, marker.offset + 7);
    std::optional<Block> main = blocks.next();
    if (!main) {
        throw Error("damaged RAR archive: " + where + " has no main header");
    }
    checkMainHeader(*main, where);
    scan.mainFlags = main->flags;
    if (scan.mainFlags & mainflag::kHeadersEncrypted) {
        throw Error("the headers of the RAR archive are encrypted, which is not supported (" + where + ")");
    }
    while (std::optional<Block> block = blocks.next()) {
        switch (block->type) {
        case kFileBlock: {
            FileHeader head = parseFileHeader(block->header);
            // Must run before head is moved into scan.files below.
            checkFileHeader(*block, head, where);
            if (partBudget == 0) {
                throw Error("RAR archive has too many entries");
            }
            --partBudget;
            scan.files.push_back(FilePart{std::move(head), block->dataOffset, block->dataTruncated});
            break;
        }
        // Whatever follows the end block is not looked at.
        case kEndBlock:
            scan.volumeNumber = endBlockVolumeNumber(*block);
            return scan;
        // Only the first main header counts: the flags of a later one are not merged into
        // scan.mainFlags.
        case kMainBlock:
            qCWarning(lcRar) << "second main header in" << where.c_str() << "skipped";
            break;
        case kServiceBlock:
        case 0x75: // old comment
        case 0x76: // old authenticity
        case 0x77: // old sub-block
        case 0x78: // old recovery record
        case 0x79: // old authenticity
            // Comments, recovery records, ACLs, streams: nothing to extract.
            if (!skippedBlockCrcMatches(*block, stream)) {
                qCWarning(lcRar) << "CRC mismatch in a skipped block at offset" << block->offset << "of"
                                 << where.c_str();
            }
            break;
        default:
            qCWarning(lcRar) << "unknown block type" << block->type << "at offset" << block->offset << "of"
                             << where.c_str() << "skipped";
            break;
        }
    }
    // Running out of blocks without an end block is accepted; volumeNumber then stays empty.
    return scan;
}

} // namespace formats::rar
