/*
 * Finds the RAR marker and steps from block to block, gathering the main flags and an entry with
 * still-packed bytes for each file block. Every step adds the header size and the size of the data
 * behind it, so a wrong size would misalign all later blocks. The walk ends at an end block or
 * when fewer than seven bytes remain.
 */
#include "rar_raw.h"

#include "temp_dir.h"

#include <stdexcept>

namespace testsupport {

namespace {

std::uint32_t u16(const QByteArray& d, qsizetype at)
{
    return static_cast<std::uint8_t>(d[at]) | (static_cast<std::uint8_t>(d[at + 1]) << 8);
}

std::uint32_t u32(const QByteArray& d, qsizetype at)
{
    return u16(d, at) | (u16(d, at + 2) << 16);
}

} // namespace

RawRarArchive readRawRar(const QByteArray& file)
{
    static const QByteArray marker("Rar!\x1a\x07\x00", 7);
    qsizetype pos = file.indexOf(marker);
    if (pos < 0) {
        throw std::runtime_error("no RAR marker");
    }
    RawRarArchive archive;
    // The marker is walked as a block too: its bytes 5 and 6 read as header size 7, and its flags
    // 0x1A21 lack 0x8000, so pos moves on by exactly 7.
    while (pos + 7 <= file.size()) {
        const int type = static_cast<std::uint8_t>(file[pos + 2]);
        const std::uint32_t flags = u16(file, pos + 3);
        const std::uint32_t headSize = u16(file, pos + 5);
        if (headSize < 7 || pos + headSize > file.size()) {
            throw std::runtime_error("damaged block header");
        }
        std::uint64_t addSize = (flags & 0x8000) && headSize >= 11 ? u32(file, pos + 7) : 0;
        if (type == 0x73) {
            archive.mainFlags = static_cast<std::uint16_t>(flags);
        } else if (type == 0x74) {
            RawRarEntry entry;
            entry.flags = static_cast<std::uint16_t>(flags);
            std::uint64_t packSize = u32(file, pos + 7);
            entry.unpackedSize = u32(file, pos + 11);
            entry.crc32 = u32(file, pos + 16);
            entry.unpackVersion = static_cast<std::uint8_t>(file[pos + 24]);
            entry.method = static_cast<std::uint8_t>(file[pos + 25]);
            const std::uint32_t nameSize = u16(file, pos + 26);
            qsizetype nameAt = pos + 32;
            // The high size halves sit before the name, moving it from offset 32 to 40.
            if (flags & 0x0100) {
                packSize |= static_cast<std::uint64_t>(u32(file, pos + 32)) << 32;
                entry.unpackedSize |= static_cast<std::uint64_t>(u32(file, pos + 36)) << 32;
                nameAt += 8;
            }
            addSize = packSize;
            QByteArray name = file.mid(nameAt, nameSize);
            if (const qsizetype nul = name.indexOf('\0'); nul >= 0) {
                name.truncate(nul);
            }
            entry.name = QString::fromUtf8(name);
            entry.isDirectory = (flags & 0x00E0) == 0x00E0;
            entry.isSolid = (flags & 0x0010) != 0;
            // Flags 0x0040 give 0x10000 << 2, or 256 KiB; all three bits set mean a directory,
            // which has no window.
            entry.windowSize = entry.isDirectory ? 0 : (std::size_t{0x10000} << ((flags & 0x00E0) >> 5));
            entry.packed = file.mid(pos + headSize, static_cast<qsizetype>(packSize));
            archive.entries.push_back(std::move(entry));
        } else if (type == 0x7B) {
            break;
        }
        pos += headSize + static_cast<qsizetype>(addSize);
    }
    return archive;
}

RawRarArchive readRawRarFile(const QString& path)
{
    return readRawRar(readAll(path));
}

} // namespace testsupport
