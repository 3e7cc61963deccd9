#include "formats/decode_ahead.h"

#include "platform/storage/file_streams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace formats {

namespace {

// 16 slots of 256 KiB: the decoder runs up to 4 MiB ahead of the writer, and
// the memory does not grow with the entry. Small slots let the writer start
// soon after the decoder and finish soon after it: slots of 1 MiB made
// entries of a few MiB slower than one thread.
constexpr std::size_t kSlots = 16;
constexpr std::size_t kBlocksPerSlot = 4;
constexpr std::size_t kSlotSize = kBlocksPerSlot * kDecodeBlock;

using Read = std::function<std::size_t(unsigned char*, std::size_t)>;

class DecodeAhead {
public:
    struct Slot {
        unsigned char* data = nullptr; // in ring_
        std::array<std::size_t, kBlocksPerSlot> blocks{}; // what each call to read returned
        std::size_t count = 0;
    };

    explicit DecodeAhead(const Read& read)
        : read_(read), ring_(std::make_unique_for_overwrite<unsigned char[]>(kSlots * kSlotSize))
    {
        for (std::size_t i = 0; i < kSlots; ++i) {
            slots_[i].data = ring_.get() + i * kSlotSize;
        }
        decoder_ = std::thread([this] { decodeAll(); });
    }
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    ~DecodeAhead()
    {
        // A decoder between two blocks stops without filling the rest of its slot.
        stopping_.store(true, std::memory_order_relaxed);
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        decoder_.join();
    }

    // The next filled slot; nullptr at the end. Throws what read threw once
    // the slots filled before are taken.
    const Slot* next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return filled_ > taken_ || error_ || ended_; });
        if (filled_ > taken_) {
            return &slots_[taken_ % kSlots];
        }
        if (error_) {
            std::rethrow_exception(error_);
        }
        return nullptr;
    }

    // Hands the slot next() gave back to the decoder.
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            ++taken_;
        }
        changed_.notify_all();
    }

private:
    void decodeAll()
    {
        for (std::uint64_t index = 0;; ++index) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stopped_ || index - taken_ < kSlots; });
                if (stopped_) {
                    return;
                }
            }
            // The writer does not touch this slot until it is counted as filled.
            Slot& slot = slots_[index % kSlots];
            slot.count = 0;
            bool ended = false;
            std::exception_ptr error;
            try {
                std::size_t used = 0;
                while (slot.count < kBlocksPerSlot && !stopping_.load(std::memory_order_relaxed)) {
                    const std::size_t n = read_(slot.data + used, kDecodeBlock);
                    if (n == 0) {
                        ended = true;
                        break;
                    }
                    slot.blocks[slot.count++] = n;
                    used += n;
                }
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                if (slot.count > 0) {
                    filled_ = index + 1;
                }
                ended_ = ended;
                error_ = error;
            }
            changed_.notify_all();
            if (ended || error) {
                return;
            }
        }
    }

    const Read& read_;
    const std::unique_ptr<unsigned char[]> ring_;
    std::array<Slot, kSlots> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t filled_ = 0; // slots the decoder filled, counted from the start
    std::uint64_t taken_ = 0;  // slots the writer gave back
    bool ended_ = false;
    bool stopped_ = false;
    std::atomic<bool> stopping_ = false;
    std::exception_ptr error_;

    std::thread decoder_; // last: starts once everything above is set up
};

} // namespace

void copyDecoded(const Read& read, std::uint64_t declaredSize, std::uint64_t encodedSize, storage::OutputStream& out,
                 const std::function<void(std::int64_t written)>& written)
{
    std::int64_t count = 0;
    if (declaredSize < kDecodeAheadFrom) {
        const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(kDecodeBlock);
        while (const std::size_t n = read(buffer.get(), kDecodeBlock)) {
            out.write(buffer.get(), n);
            count += static_cast<std::int64_t>(n);
            written(count);
        }
        return;
    }
    if (auto* file = dynamic_cast<storage::FileWriteStream*>(&out)) {
        const std::uint64_t most =
            encodedSize > UINT64_MAX / kMostDeflateExpansion ? UINT64_MAX : encodedSize * kMostDeflateExpansion;
        file->reserve(std::min(declaredSize, most));
    }
    DecodeAhead ahead(read);
    while (const DecodeAhead::Slot* slot = ahead.next()) {
        const unsigned char* data = slot->data;
        for (std::size_t i = 0; i < slot->count; ++i) {
            out.write(data, slot->blocks[i]);
            data += slot->blocks[i];
            count += static_cast<std::int64_t>(slot->blocks[i]);
            written(count);
        }
        ahead.release();
    }
}

} // namespace formats
