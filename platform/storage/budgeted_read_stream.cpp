/*
 * Lets many files be open for reading in name while few hold a descriptor. Streams register with a
 * shared budget when they open; the budget closes the least recently used one when the cap is
 * passed, and the next read of that stream reopens it. The read position lives in the stream, so
 * parking loses nothing. The device and inode recorded at the first open reveal a file that was
 * replaced. The budget holds plain pointers and must outlive its streams.
 */
#include "budgeted_read_stream.h"

#include "error.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace storage {

// At least one, because with a cap of zero opened() would close the very stream that had just been
// opened for a read.
DescriptorBudget::DescriptorBudget(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void DescriptorBudget::opened(BudgetedReadStream* stream)
{
    open_.push_back(stream);
    // With a capacity of 2 and A and B open, opening C closes A. The entry is already off the
    // list, so the descriptor is reset directly instead of through park().
    while (open_.size() > capacity_) {
        BudgetedReadStream* oldest = open_.front();
        open_.pop_front();
        oldest->fd_.reset();
    }
}

void DescriptorBudget::closed(BudgetedReadStream* stream)
{
    open_.remove(stream);
}

void DescriptorBudget::used(BudgetedReadStream* stream)
{
    // Reading one stream repeatedly is the common case, and this spares it the linear search.
    if (!open_.empty() && open_.back() == stream) {
        return;
    }
    const auto it = std::find(open_.begin(), open_.end(), stream);
    if (it != open_.end()) {
        open_.splice(open_.end(), open_, it);
    }
}

BudgetedReadStream::BudgetedReadStream(std::shared_ptr<StorageFile> file, DescriptorBudget& budget)
    : file_(std::move(file)), budget_(budget)
{
    open();
}

BudgetedReadStream::BudgetedReadStream(std::shared_ptr<StorageFile> file, DescriptorBudget& budget, UniqueFd opened)
    : file_(std::move(file)), budget_(budget)
{
    adopt(std::move(opened));
}

BudgetedReadStream::~BudgetedReadStream()
{
    // Takes the stream off the budget's list, which would otherwise keep a dangling pointer. A
    // stream already parked is no longer on it.
    park();
}

UniqueFd BudgetedReadStream::openDescriptor(StorageFile& file)
{
    // A folder whose descriptor was let go stays so: reopening thousands of
    // parents at save time must not hold thousands of descriptors.
    const auto& parent = file.parentFolder();
    // Must be asked before the file is opened, since opening may make the folder take a
    // descriptor.
    const bool parentWasOpen = parent->holdsDescriptor();
    UniqueFd fd = file.openReadDescriptor();
    if (!parentWasOpen) {
        parent->releaseDescriptor();
    }
    return fd;
}

void BudgetedReadStream::open()
{
    adopt(openDescriptor(*file_));
}

void BudgetedReadStream::adopt(UniqueFd fd)
{
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw Error(QStringLiteral("cannot open the file \"%1\": %2")
                        .arg(file_->Name(), QString::fromLocal8Bit(std::strerror(errno)))
                        .toStdString());
    }
    // Both are zero until the first open, which records the identity. Later opens must match it,
    // so a new file under the same name is refused instead of being read on from the old position.
    if (device_ != 0 || inode_ != 0) {
        if (st.st_dev != device_ || st.st_ino != inode_) {
            throw Error(QStringLiteral("the file \"%1\" was replaced after it was added").arg(file_->Name()).toStdString());
        }
    } else {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    // Reached only after the checks, so a refused descriptor is neither kept nor counted. The
    // stream owns its descriptor before registering, which may close others.
    fd_ = std::move(fd);
    budget_.opened(this);
}

void BudgetedReadStream::park()
{
    if (fd_.valid()) {
        budget_.closed(this);
        fd_.reset();
    }
}

// The number returned stays good only until the budget parks this stream, which opening another
// one can cause, so fetch it anew for each use.
int BudgetedReadStream::descriptor()
{
    if (!fd_.valid()) {
        open();
    } else {
        budget_.used(this);
    }
    return fd_.get();
}

std::size_t BudgetedReadStream::read(void* buffer, std::size_t size)
{
    const int fd = descriptor();
    for (;;) {
        // pread takes the offset explicitly, so a reopened descriptor, which starts at zero,
        // continues at the right place. A result of 0 means the end of the file; fewer bytes than
        // asked for are possible.
        const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(position_));
        if (n >= 0) {
            position_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            throw Error(QStringLiteral("cannot read the file \"%1\": %2")
                            .arg(file_->Name(), QString::fromLocal8Bit(std::strerror(errno)))
                            .toStdString());
        }
    }
}

std::uint64_t BudgetedReadStream::size() const
{
    // From the stream itself: asking the file would reopen its folder.
    struct stat st {};
    if (fd_.valid() && ::fstat(fd_.get(), &st) == 0) {
        return static_cast<std::uint64_t>(st.st_size);
    }
    return size_;
}

} // namespace storage
