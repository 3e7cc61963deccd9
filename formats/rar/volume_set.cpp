/*
 * Chains the file parts of successive volumes into entries in one pass, then drops duplicates. At
 * most one entry is open at a time, the one whose next part must be the first file of the next
 * volume, and continues() decides whether that part fits. On a mismatch the open entry is closed
 * with a failure and the part starts an entry of its own. The second pass runs only if some entry
 * began with a continuation.
 */
#include "formats/rar/volume_set.h"

#include <algorithm>
#include <set>
#include <utility>

namespace formats::rar {

namespace {

std::string nameOf(const ArchiveEntry& entry)
{
    return entry.header.name.toStdString();
}

PartRef refOf(const FilePart& part, std::size_t volume)
{
    return PartRef{volume, part.dataOffset, part.header.packSize, part.header.fileCrc};
}

// Whether part, the first file of volume next, carries on entry, whose last
// part ended volume previous.
bool continues(const ArchiveEntry& entry, const FilePart& part, const VolumeScan& previous, const VolumeScan& next)
{
    const FileHeader& a = entry.header;
    const FileHeader& b = part.header;
    // These fields of the first part's header must recur in every later part. packSize and fileCrc
    // are not compared, because they belong to the single part.
    if (!b.continuedFrom() || a.rawName != b.rawName || a.unpSize != b.unpSize || a.salt != b.salt
        || a.unpVer != b.unpVer || a.method != b.method || a.isEncrypted() != b.isEncrypted()) {
        return false;
    }
    if (next.mainFlags & mainflag::kFirstVolume) {
        return false;
    }
    // Tested only if both volumes carry a number. The sum is computed as int, so 65535 has no
    // successor instead of wrapping to 0.
    if (previous.volumeNumber && next.volumeNumber && *next.volumeNumber != *previous.volumeNumber + 1) {
        return false;
    }
    return true;
}

std::string brokenChain(const ArchiveEntry& entry)
{
    return nameOf(entry)
        + " continues in the next volume, but the next volume given does not continue it (volumes missing or out of "
          "order)";
}

} // namespace

std::vector<ArchiveEntry> joinVolumes(const std::vector<VolumeScan>& volumes)
{
    std::vector<ArchiveEntry> entries;
    // Runs parallel to entries, one flag pushed per entry; true marks an entry that began with a
    // continuation.
    std::vector<bool> orphan;
    // The entry whose next part must open the next volume (a sentinel rather than
    // an optional: GCC 12 at -O2 warns falsely about the optional).
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t pending = kNone;
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        const VolumeScan& volume = volumes[v];
        for (std::size_t i = 0; i < volume.files.size(); ++i) {
            const FilePart& part = volume.files[i];
            if (pending != kNone) {
                // This reference is not used past the push_back into entries below, which may
                // reallocate them. An index in pending survives that.
                ArchiveEntry& open = entries[pending];
                if (i == 0 && v > 0 && continues(open, part, volumes[open.parts.back().volume], volume)) {
                    open.parts.push_back(refOf(part, v));
                    // Overwritten by each further part, so the last one's value remains.
                    open.fileCrc = part.header.fileCrc;
                    if (part.truncated) {
                        open.failure = "the data of " + nameOf(open) + " is cut off: the volume is truncated";
                    }
                    if (!part.header.continuesNext()) {
                        pending = kNone;
                    }
                    continue;
                }
                // An earlier failure, such as a missing start, is the more specific cause and is
                // kept.
                if (!open.failure) {
                    open.failure = brokenChain(open);
                }
                pending = kNone;
            }
            ArchiveEntry entry;
            entry.header = part.header;
            entry.parts.push_back(refOf(part, v));
            entry.fileCrc = part.header.fileCrc;
            const bool startMissing = part.header.continuedFrom();
            if (startMissing) {
                entry.failure = "the start of " + nameOf(entry)
                    + " is in a volume that was not given (volumes missing or out of order)";
            } else if (part.truncated) {
                entry.failure = "the data of " + nameOf(entry) + " is cut off: the archive is truncated";
            }
            // An entry whose start is missing can become pending too, and goes on collecting parts
            // although it already has a failure.
            if (part.header.continuesNext() && !part.truncated) {
                pending = entries.size();
            }
            entries.push_back(std::move(entry));
            orphan.push_back(startMissing);
        }
        // A volume without files cannot carry a split file on.
        if (pending != kNone && entries[pending].parts.back().volume != v) {
            if (!entries[pending].failure) {
                entries[pending].failure = brokenChain(entries[pending]);
            }
            pending = kNone;
        }
    }
    if (pending != kNone && !entries[pending].failure) {
        entries[pending].failure = nameOf(entries[pending]) + " continues in a volume that was not given";
    }

    if (std::find(orphan.begin(), orphan.end(), true) == orphan.end()) {
        return entries;
    }
    // A continuation whose start is listed elsewhere (volumes out of order)
    // belongs to that entry: list the file once.
    std::set<std::pair<std::vector<std::uint8_t>, std::uint64_t>> started;
    // Say one file's three parts come in volumes numbered 0, 2, 1. The first opens an entry that
    // fails on the gap, and the other two become orphans. Both match the started key of raw name
    // and unpacked size, so one entry remains. An orphan without such a match is kept with its
    // failure.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!orphan[i]) {
            started.emplace(entries[i].header.rawName, entries[i].header.unpSize);
        }
    }
    std::vector<ArchiveEntry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (orphan[i] && started.count({entries[i].header.rawName, entries[i].header.unpSize})) {
            continue;
        }
        kept.push_back(std::move(entries[i]));
    }
    return kept;
}

} // namespace formats::rar
