/*
 * Opens a RAR archive from one or more volume streams and writes out single entries on request.
 * Opening scans each volume, joins the parts into entries and hands them to an archive object,
 * which works out which compressed entries depend on earlier ones. Writing an entry either copies
 * stored data or runs a decoder that is kept between calls, first decoding the predecessors whose
 * state it lacks. Output passes through a sink whose checksum is compared at the end.
 */
#include "formats/rar/rar_archive.h"

#include "formats/error.h"
#include "formats/rar/block_scanner.h"
#include "formats/rar/entry_decryptor.h"
#include "formats/rar/entry_sink.h"
#include "formats/rar/key_cache.h"
#include "formats/rar/packed_input.h"
#include "formats/rar/reader.h"
#include "formats/rar/volume_set.h"

#include <algorithm>
#include <limits>
#include <string>

namespace formats::rar {

namespace {

// Far beyond real archives, low enough that hostile headers cannot make the
// entry list exhaust memory.
constexpr std::size_t kMaxParts = std::size_t{1} << 20;
constexpr std::size_t kCopyBuffer = 64 * 1024;
constexpr std::uint8_t kMethodBest = 0x35;

// Decoders of one family can carry solid state from entry to entry.
int decoderFamily(int unpVer)
{
    switch (unpVer) {
    // Versions 26 and 36 count as 20 and 29, so a solid entry of version 26 may continue one of
    // version 20.
    case 26:
        return 20;
    case 36:
        return 29;
    default:
        return unpVer;
    }
}

Error endOfData(const ArchiveEntry& item)
{
    // The hint about volumes is added only for an entry that is split into several parts.
    return Error("unexpected end of data in " + item.header.name.toStdString()
                 + (item.parts.size() > 1 ? " (volumes missing or out of order?)" : ""));
}

bool needsDecoder(const FileHeader& header)
{
    // Folders and stored entries bypass the decoder and so take no part in solid chains.
    return !header.isDirectory() && header.method != kMethodStored;
}

// What solid decoding needs to know of each compressed entry.
struct SolidLink {
    std::optional<std::size_t> previous; // compressed entry before it
    bool solid = false;                  // continues the previous entry's state
    bool hasSolidSuccessor = false;
    // An index into the item list; like the other fields, it is filled in only for compressed
    // entries.
    std::size_t chainStart = 0;
    std::size_t window = 0; // largest window of its chain
};

// Entries can be written in any order, but archive order is cheapest: within a solid chain, going
// back means decoding again from the chain's start. The decoder and its progress mark are shared
// by all calls, so calls to writeEntry() must not overlap.
class RarArchive final : public Archive {
public:
    RarArchive(std::vector<VolumeStream> volumes, std::vector<ArchiveEntry> items, bool isVolume,
               std::optional<QString> password, DecoderFactory factory)
        : volumes_(std::move(volumes)), items_(std::move(items)), volume_(isVolume), password_(std::move(password)),
          factory_(std::move(factory))
    {
        entries_.reserve(items_.size());
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const FileHeader& head = items_[i].header;
            Entry entry;
            entry.key = head.name;
            // The value fits the signed type because openWithDecoders() rejects larger sizes
            // beforehand.
            entry.size = static_cast<std::int64_t>(head.unpSize);
            entry.isDirectory = head.isDirectory();
            entry.isEncrypted = head.isEncrypted();
            // entries_ and items_ run in parallel, so this index finds the header and parts again
            // in writeEntry().
            entry.index = i;
            entries_.push_back(std::move(entry));
        }
        linkSolidChains();
    }

    const std::vector<Entry>& entries() override { return entries_; }

    bool isVolume() const override { return volume_; }

    void writeEntry(const Entry& entry, storage::OutputStream& out) override
    {
        // The range check must come first, as it guards the lookup; comparing the names then
        // catches an entry of another archive whose index happens to be in range.
        if (entry.index >= items_.size() || entries_[entry.index].key != entry.key) {
            throw Error("the entry does not belong to this RAR archive");
        }
        const ArchiveEntry& item = items_[entry.index];
        const std::string name = item.header.name.toStdString();
        if (item.header.isDirectory()) {
            throw Error(name + " is a folder and has no content to write");
        }
        // Called before the checks below, so the listener already knows which entry is meant when
        // one of them throws.
        if (onEntryBegins) {
            onEntryBegins(entries_[entry.index]);
        }
        if (item.failure) {
            throw Error(*item.failure);
        }
        // openPacked() checks this too, but an empty entry can return before reaching it, and a
        // solid one would first have its predecessors decoded.
        if (item.header.isEncrypted() && !password_) {
            throw Error(name + " is encrypted and no password was given");
        }
        EntrySink sink(&out, item.header.unpSize, name, onBytesRead);
        if (!needsDecoder(item.header)) {
            copyStored(item, sink);
        } else {
            writeCompressed(entry.index, sink);
        }
        sink.finish();
        // The checksum is known only once all data has passed through the sink, so output may
        // already have been written when this throws.
        checkCrc(item, sink);
    }

private:
    void linkSolidChains()
    {
        links_.resize(items_.size());
        std::optional<std::size_t> previous;
        // Links each compressed entry to the compressed one before it, skipping others: with a
        // folder at 1, entry 2 links back to entry 0.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (!needsDecoder(items_[i].header)) {
                continue;
            }
            SolidLink& link = links_[i];
            link.previous = previous;
            // A solid flag on the first compressed entry is ignored, as there is no state to
            // continue. A link marked solid therefore has a previous entry, which the walk in
            // writeCompressed() relies on.
            link.solid = previous && items_[i].header.isSolid();
            link.chainStart = link.solid ? links_[*previous].chainStart : i;
            if (link.solid) {
                links_[*previous].hasSolidSuccessor = true;
            }
            // The maximum is gathered at the chain's first entry: windows of 1, 4 and 2 MB leave 4
            // MB there.
            SolidLink& start = links_[link.chainStart];
            start.window = std::max(start.window, items_[i].header.windowSize());
            previous = i;
        }
        // Needs a second pass, because a later member can still raise the maximum after earlier
        // ones were linked.
        for (std::size_t i = 0; i < items_.size(); ++i) {
            if (needsDecoder(items_[i].header)) {
                links_[i].window = links_[links_[i].chainStart].window;
            }
        }
    }

    std::unique_ptr<PackedInput> openPacked(const ArchiveEntry& item)
    {
        const std::string name = item.header.name.toStdString();
        // Repeated from writeEntry() because predecessors in a solid chain get here without
        // passing through it.
        if (item.failure) {
            throw Error(*item.failure);
        }
        std::unique_ptr<EntryDecryptor> decryptor;
        if (item.header.isEncrypted()) {
            if (!password_) {
                throw Error(name + " is encrypted and no password was given");
            }
            decryptor = makeEntryDecryptor(item.header, *password_, keys_);
        }
        return std::make_unique<JoinedPackedInput>(volumes_, item, std::move(decryptor), name);
    }

    void copyStored(const ArchiveEntry& item, EntrySink& sink)
    {
        std::unique_ptr<PackedInput> input = openPacked(item);
        // Small entries get a buffer of their own size, and the lower limit of 1 keeps it from
        // being empty.
        std::vector<std::uint8_t> buffer(
            static_cast<std::size_t>(std::clamp<std::uint64_t>(item.header.unpSize, 1, kCopyBuffer)));
        // The declared size sets the end, so packed bytes beyond it are left unread.
        std::uint64_t left = item.header.unpSize;
        while (left > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
            const std::size_t n = input->read(buffer.data(), want);
            if (n == 0) {
                throw endOfData(item);
            }
            sink.write(buffer.data(), n);
            left -= n;
        }
    }

    static void checkCrc(const ArchiveEntry& item, const EntrySink& sink)
    {
        if (sink.crc() != item.fileCrc) {
            throw Error("CRC error in " + item.header.name.toStdString()
                        + (item.header.isEncrypted() ? " (wrong password or damaged data)" : ""));
        }
    }

    void writeCompressed(std::size_t index, EntrySink& sink)
    {
        const ArchiveEntry& item = items_[index];
        const SolidLink& link = links_[index];
        if (item.header.method < kMethodStored || item.header.method > kMethodBest) {
            throw Error("unsupported compression method in " + item.header.name.toStdString());
        }
        // An empty entry inside a chain is still decoded, so that the decoder's state and progress
        // mark reach its successor.
        if (item.header.unpSize == 0 && !link.solid && !link.hasSolidSuccessor) {
            return; // nothing to unpack and no state to pass on
        }
        // The entries of the solid chain before this one, from where the
        // decoder stands or from the chain's start.
        std::vector<std::size_t> chain;
        // Collects entries backwards until one can start fresh or directly follows what the
        // decoder finished last. In a chain 0 to 5 with 3 done, asking for 5 gathers 5 and 4;
        // asking for 2 gathers 2, 1 and 0. The loop needs no condition of its own, since a chain's
        // first entry is not solid.
        for (std::optional<std::size_t> at = index;; at = links_[*at].previous) {
            chain.push_back(*at);
            if (!links_[*at].solid || (decodedThrough_ && links_[*at].previous == decodedThrough_)) {
                break;
            }
        }
        std::reverse(chain.begin(), chain.end());
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const std::size_t at = chain[i];
            if (at == index) {
                decode(at, sink);
                break;
            }
            // Predecessors are decoded for their state alone: there is no output stream and no
            // progress callback, but the checksum is still computed.
            EntrySink discard(nullptr, items_[at].header.unpSize, items_[at].header.name.toStdString(), {});
            try {
                decode(at, discard);
                checkCrc(items_[at], discard);
            } catch (const Error& e) {
                // decode() has already marked the entry as finished when its checksum fails, so
                // the mark is withdrawn to keep later entries from building on that state.
                decodedThrough_.reset();
                throw Error("cannot unpack " + item.header.name.toStdString()
                            + ": an earlier entry of the solid archive fails: " + e.what());
            }
        }
    }

    // Decodes one entry with the shared decoder, continuing the state of the
    // entry before it when the entry is solid.
    void decode(std::size_t index, EntrySink& sink)
    {
        const ArchiveEntry& item = items_[index];
        const SolidLink& link = links_[index];
        const std::string name = item.header.name.toStdString();
        // Cleared before anything can throw, so that a failure midway does not leave a mark the
        // decoder's state no longer matches.
        decodedThrough_.reset();
        std::unique_ptr<PackedInput> input = openPacked(item);
        const int family = decoderFamily(item.header.unpVer);
        if (link.solid) {
            // A solid entry must run on the existing decoder, since a new one would lack the
            // earlier data.
            if (!decoder_ || decoderFamily_ != family) {
                throw Error("cannot unpack " + name + ": it continues an entry of another compression version");
            }
        } else if (!decoder_ || decoderFamily_ != family || decoderWindow_ != link.window) {
            // Dropping the old decoder first avoids holding two windows at once and leaves the
            // pointer null if the factory throws, so the next non-solid entry asks for a new one.
            decoder_.reset();
            // The window is the largest of the whole chain, because the decoder cannot be replaced
            // once solid entries follow.
            decoder_ = factory_(item.header.unpVer, link.window);
            if (!decoder_) {
                throw Error("unsupported compression version " + std::to_string(item.header.unpVer));
            }
            decoderFamily_ = family;
            decoderWindow_ = link.window;
        }
        try {
            decoder_->decode(*input, item.header.unpSize, sink, link.solid);
        } catch (const Error& e) {
            throw Error("cannot unpack " + name + ": " + e.what()
                        + (item.header.isEncrypted() ? " (wrong password or damaged data)" : ""));
        }
        // A decoder may return without an error and still have delivered too little, so the count
        // is compared before the entry is marked as finished.
        if (sink.written() != item.header.unpSize) {
            throw endOfData(item);
        }
        decodedThrough_ = index;
    }

    // Built from the caller's stream pointers, which must stay valid as long as the archive is
    // used.
    std::vector<VolumeStream> volumes_;
    std::vector<ArchiveEntry> items_;
    std::vector<Entry> entries_;
    std::vector<SolidLink> links_;
    bool volume_;
    std::optional<QString> password_;
    KeyCache keys_;
    DecoderFactory factory_;

    std::unique_ptr<Decoder> decoder_;
    int decoderFamily_ = 0;
    std::size_t decoderWindow_ = 0;
    // The entry the decoder finished last; a solid entry right after it
    // continues without decoding anything again.
    std::optional<std::size_t> decodedThrough_;
};

} // namespace

bool isRar(storage::InputStream& stream)
{
    return findMarker(stream, stream.size()).kind == MarkerSearch::Kind::Found;
}

std::unique_ptr<Archive> openWithDecoders(const std::vector<storage::InputStream*>& volumes,
                                          const OpenOptions& options, DecoderFactory factory)
{
    if (volumes.empty()) {
        throw Error("no RAR archive given");
    }
    std::vector<VolumeStream> streams;
    std::vector<VolumeScan> scans;
    std::size_t budget = kMaxParts;
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (volumes[i] == nullptr) {
            throw Error("missing stream for RAR volume " + std::to_string(i + 1));
        }
        // Used to name the volume in scan errors; numbering starts at 1, and a lone volume is just
        // "the archive".
        const std::string where = volumes.size() == 1 ? std::string("the archive") : "volume " + std::to_string(i + 1);
        scans.push_back(scanVolume(*volumes[i], where, budget));
        streams.push_back(VolumeStream{volumes[i], scans.back().size});
    }
    std::vector<ArchiveEntry> items = joinVolumes(scans);
    for (const ArchiveEntry& item : items) {
        // Entry sizes are stored as signed 64-bit numbers, where a larger value would turn
        // negative.
        if (item.header.unpSize > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw Error("damaged RAR archive: " + item.header.name.toStdString() + " declares an impossible size");
        }
    }
    // The first volume's flags decide for the whole set.
    const bool isVolume = (scans.front().mainFlags & mainflag::kVolume) != 0;
    return std::make_unique<RarArchive>(std::move(streams), std::move(items), isVolume, options.password,
                                        std::move(factory));
}

std::unique_ptr<Archive> open(const std::vector<storage::InputStream*>& volumes, const OpenOptions& options)
{
    return openWithDecoders(volumes, options, &makeDecoder);
}

} // namespace formats::rar
