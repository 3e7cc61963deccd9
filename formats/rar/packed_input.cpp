/*
 * Presents the parts of an entry as one continuous byte stream. Without a decryptor, read passes
 * straight through to the raw reader. With one, raw bytes are gathered into a buffer, decrypted in
 * place in whole blocks and then handed out piecemeal. Position, part index and running CRC
 * persist between calls, so reading is strictly forward. The volume list is held by reference and
 * must outlive this object, while the part list is copied.
 */
#include "formats/rar/packed_input.h"

#include "formats/error.h"
#include "formats/rar/crc32.h"
#include "formats/rar/stream_io.h"

#include <algorithm>
#include <cstring>

namespace formats::rar {

namespace {

constexpr std::size_t kBuffer = 64 * 1024;

} // namespace

JoinedPackedInput::JoinedPackedInput(const std::vector<VolumeStream>& volumes, const ArchiveEntry& entry,
                                     std::unique_ptr<EntryDecryptor> decryptor, std::string entryName)
    : volumes_(volumes), parts_(entry.parts), decryptor_(std::move(decryptor)), name_(std::move(entryName))
{
    if (decryptor_) {
        // Small entries are the common case: no more buffer than the data.
        std::uint64_t total = 0;
        for (const PartRef& part : parts_) {
            // Capping each part keeps huge sizes from overflowing the sum, and the buffer never
            // needs more than kBuffer anyway.
            total += std::min<std::uint64_t>(part.size, kBuffer);
        }
        const std::size_t block = decryptor_->blockSize();
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(total, kBuffer));
        // Rounds up to whole blocks, with one block as the minimum: for 16-byte blocks, 100 wanted
        // bytes give 115 - 3 = 112.
        plain_.resize(std::max(block, wanted + block - 1 - (wanted + block - 1) % block));
    }
}

// Serves one part at a time, so a result may be shorter than asked even in mid-stream; only 0
// means the end. The caller must not pass size 0, since that would look the same.
std::size_t JoinedPackedInput::readRaw(std::uint8_t* buffer, std::size_t size)
{
    while (part_ < parts_.size()) {
        const PartRef& part = parts_[part_];
        if (partPos_ == part.size) {
            const bool last = part_ + 1 == parts_.size();
            // The last part's CRC is not compared here, and its bytes are not added to the running
            // value either.
            if (!last && partCrc_.value() != part.crc) {
                throw Error("CRC error in " + name_ + ": volume " + std::to_string(part.volume + 1)
                            + " holds a damaged part, or the volumes are out of order");
            }
            if (last) {
                return 0;
            }
            ++part_;
            partPos_ = 0;
            partCrc_ = Crc32{};
            continue;
        }
        const VolumeStream& volume = volumes_.at(part.volume);
        const std::uint64_t want = std::min<std::uint64_t>(size, part.size - partPos_);
        // Written with subtraction so that a large offset from a header cannot wrap the sum and
        // pass the test.
        if (part.offset > volume.size || partPos_ + want > volume.size - part.offset) {
            throw Error("unexpected end of archive data in " + name_);
        }
        const std::size_t got = readAt(*volume.stream, part.offset + partPos_, buffer, static_cast<std::size_t>(want));
        if (got != want) {
            throw Error("unexpected end of archive data in " + name_);
        }
        if (part_ + 1 < parts_.size()) {
            partCrc_.update(buffer, got);
        }
        partPos_ += got;
        return got;
    }
    return 0;
}

void JoinedPackedInput::fillPlain()
{
    const std::size_t block = decryptor_->blockSize();
    const std::size_t capacity = plain_.size() - plain_.size() % block;
    std::size_t filled = 0;
    // Keeps reading until the buffer is full or the data ends, because a cipher block may begin in
    // one part and finish in the next.
    while (filled < capacity && !rawEnded_) {
        const std::size_t n = readRaw(plain_.data() + filled, capacity - filled);
        if (n == 0) {
            rawEnded_ = true;
        }
        filled += n;
    }
    // A tail shorter than a block cannot be decrypted; it can only be padding.
    const std::size_t usable = filled - filled % block;
    decryptor_->decrypt(plain_.data(), usable);
    plainPos_ = 0;
    plainEnd_ = usable;
}

std::size_t JoinedPackedInput::read(std::uint8_t* buffer, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    if (!decryptor_) {
        return readRaw(buffer, size);
    }
    // Refilling only when everything is handed out lets fillPlain overwrite the buffer. If the
    // refill leaves no whole block, n becomes 0 and the caller sees the end.
    if (plainPos_ == plainEnd_) {
        if (rawEnded_) {
            return 0;
        }
        fillPlain();
    }
    const std::size_t n = std::min(size, plainEnd_ - plainPos_);
    std::memcpy(buffer, plain_.data() + plainPos_, n);
    plainPos_ += n;
    return n;
}

} // namespace formats::rar
