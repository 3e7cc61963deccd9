#include "read_ahead_copy.h"

#include "error.h"

#include <isa-l/crc.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace storage {

namespace {

// Four slots of 256 KiB stay in the reader's cache while the writer drains
// them; single writes beyond 64 KiB measured slower on ext4.
constexpr std::size_t kSlots = 4;
constexpr std::size_t kSlotSize = 256 * 1024;
constexpr std::size_t kWritePiece = 64 * 1024;

class ReadAhead {
public:
    ReadAhead(InputStream& from, std::uint64_t size, std::uint32_t* crc) : from_(from), size_(size), crc_(crc)
    {
        for (auto& slot : slots_) {
            slot.data = std::make_unique<unsigned char[]>(kSlotSize);
        }
        reader_ = std::thread([this] { readAll(); });
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    ~ReadAhead()
    {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }

    // The next filled slot's bytes; throws what the reader met, or when the
    // source ended before `size`.
    std::pair<const unsigned char*, std::size_t> next()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return filled_ > taken_ || error_ || ended_; });
        if (filled_ > taken_) {
            const Slot& slot = slots_[taken_ % kSlots];
            return {slot.data.get(), slot.size};
        }
        if (error_) {
            std::rethrow_exception(error_);
        }
        throw Error("the data ends before its recorded size");
    }

    // Hands the slot next() gave back to the reader.
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            ++taken_;
        }
        changed_.notify_all();
    }

    // After the last slot: the CRC the reader summed.
    std::uint32_t crc()
    {
        const std::lock_guard lock(mutex_);
        return sum_;
    }

private:
    struct Slot {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
    };

    void readAll()
    {
        try {
            std::uint32_t sum = crc_ ? *crc_ : 0;
            std::uint64_t left = size_;
            for (std::uint64_t index = 0; left > 0; ++index) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return stopped_ || index - taken_ < kSlots; });
                    if (stopped_) {
                        return;
                    }
                }
                // The writer does not touch this slot until it is counted as filled.
                Slot& slot = slots_[index % kSlots];
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kSlotSize, left));
                slot.size = 0;
                bool ended = false;
                while (slot.size < want) {
                    const std::size_t n = from_.read(slot.data.get() + slot.size, want - slot.size);
                    if (n == 0) {
                        ended = true;
                        break;
                    }
                    slot.size += n;
                }
                if (crc_) {
                    sum = crc32_gzip_refl(sum, slot.data.get(), slot.size);
                }
                left -= slot.size;
                {
                    const std::lock_guard lock(mutex_);
                    if (slot.size > 0) {
                        filled_ = index + 1;
                    }
                    sum_ = sum;
                    ended_ = ended;
                }
                changed_.notify_all();
                if (ended) {
                    return;
                }
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                error_ = std::current_exception();
            }
            changed_.notify_all();
        }
    }

    InputStream& from_;
    const std::uint64_t size_;
    const std::uint32_t* crc_;
    std::array<Slot, kSlots> slots_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t filled_ = 0; // slots the reader filled, counted from the start
    std::uint64_t taken_ = 0;  // slots the writer gave back
    bool ended_ = false;
    bool stopped_ = false;
    std::exception_ptr error_;
    std::uint32_t sum_ = 0;

    std::thread reader_; // last: starts once everything above is set up
};

} // namespace

void copyReadingAhead(InputStream& from, std::uint64_t size, OutputStream& to, std::uint64_t copiedBefore,
                      const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc)
{
    ReadAhead reader(from, size, crc);
    std::uint64_t copied = 0;
    while (copied < size) {
        const auto [data, filled] = reader.next();
        for (std::size_t done = 0; done < filled; done += kWritePiece) {
            to.write(data + done, std::min(kWritePiece, filled - done));
        }
        reader.release();
        copied += filled;
        if (progress) {
            progress(copiedBefore + copied);
        }
    }
    if (crc) {
        *crc = reader.crc();
    }
}

} // namespace storage
