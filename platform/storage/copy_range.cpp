#include "copy_range.h"

#include "error.h"
#include "file_streams.h"
#include "read_ahead_copy.h"

#include <isa-l/crc.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace storage {

namespace {

// Larger reads and writes measured slower on ext4, not faster.
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr std::uint64_t kPage = 4096;

KernelCopy kernelCopy = ::copy_file_range;
bool kernelCopyForced = false;

[[noreturn]] void endsEarly()
{
    throw Error("the data ends before its recorded size");
}

// Where copy_file_range shares blocks or has the server copy. Elsewhere (ext4,
// tmpfs) the kernel moves the bytes page by page: in place a tenth faster than
// reading and writing in turn but a third slower than reading ahead, and a
// third slower than reading and writing where pages do not line up.
bool copiesInPlace(int in, int out)
{
    if (kernelCopyForced) {
        return true;
    }
    struct stat inStat {};
    struct stat outStat {};
    struct statfs system {};
    if (::fstat(in, &inStat) != 0 || ::fstat(out, &outStat) != 0 || inStat.st_dev != outStat.st_dev
        || ::fstatfs(out, &system) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(system.f_type)) {
    case BTRFS_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case OCFS2_SUPER_MAGIC:
    case NFS_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Copies file to file inside the kernel as far as it goes and returns how far
// that was; the caller reads and writes the rest. Any refusal (another file
// system on an old kernel, a file the kernel cannot copy from, an end before
// `size`) only stops it: copy_file_range copies nothing in a call that fails,
// so the rest starts exactly where this stopped. Only where source and target
// sit at the same place within a page: blocks can be shared only so.
std::uint64_t copyInKernel(InputStream& from, std::uint64_t offset, std::uint64_t size, FileWriteStream& to,
                           const std::function<void(std::uint64_t)>& progress)
{
    std::uint64_t copied = 0;
    while (copied < size) {
        if ((offset + copied) % kPage != to.length() % kPage) {
            break;
        }
        const int in = from.descriptor();
        if (in < 0) {
            break;
        }
        const int out = to.appendDescriptor();
        if (copied == 0 && !copiesInPlace(in, out)) {
            break;
        }
        off64_t at = static_cast<off64_t>(offset + copied);
        const auto want = static_cast<std::size_t>(std::min(kKernelCopyPiece, size - copied));
        const ssize_t n = kernelCopy(in, &at, out, nullptr, want, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        const auto done = static_cast<std::uint64_t>(n);
        to.appended(done);
        copied += done;
        if (progress) {
            progress(copied);
        }
    }
    return copied;
}

} // namespace

void setKernelCopyForTesting(KernelCopy copy)
{
    kernelCopy = copy != nullptr ? copy : ::copy_file_range;
    kernelCopyForced = copy != nullptr;
}

void copyRange(InputStream& from, std::uint64_t offset, std::uint64_t size, OutputStream& to,
               const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc)
{
    const auto buffer = std::make_unique<unsigned char[]>(kReadPiece);
    std::uint32_t sum = 0;
    std::uint64_t copied = 0;
    // The CRC wants the bytes in user space anyway: reading them back after
    // the kernel copied them costs more than reading and writing them here.
    // Reading ahead on a thread while this one writes is the fastest copy
    // on ext4, pages lined up or not.
    auto* file = dynamic_cast<FileWriteStream*>(&to);
    if (file != nullptr && crc == nullptr) {
        copied = copyInKernel(from, offset, size, *file, progress);
    }
    from.seek(offset + copied);
    if (size - copied >= kReadAheadFrom) {
        if (file != nullptr) {
            file->reserve(size - copied);
        }
        if (crc) {
            *crc = sum;
        }
        copyReadingAhead(from, size - copied, to, copied, progress, crc);
        return;
    }
    while (copied < size) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, size - copied));
        const std::size_t n = from.read(buffer.get(), want);
        if (n == 0) {
            endsEarly();
        }
        to.write(buffer.get(), n);
        if (crc) {
            sum = crc32_gzip_refl(sum, buffer.get(), n);
        }
        copied += n;
        if (progress) {
            progress(copied);
        }
    }
    if (crc) {
        *crc = sum;
    }
}

} // namespace storage
