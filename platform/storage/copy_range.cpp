#include "copy_range.h"

#include "error.h"
#include "file_streams.h"

#include <isa-l/crc.h>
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

[[noreturn]] void endsEarly()
{
    throw Error("the data ends before its recorded size");
}

// Copies file to file inside the kernel as far as it goes and returns how far
// that was; the caller reads and writes the rest. Any refusal (another file
// system on an old kernel, a file the kernel cannot copy from, an end before
// `size`) only stops it: copy_file_range copies nothing in a call that fails,
// so the rest starts exactly where this stopped. Only where source and target
// sit at the same place within a page: ext4 copies misplaced pages a third
// slower than reading and writing them.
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
}

void copyRange(InputStream& from, std::uint64_t offset, std::uint64_t size, OutputStream& to,
               const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc)
{
    const auto buffer = std::make_unique<unsigned char[]>(kReadPiece);
    std::uint32_t sum = 0;
    std::uint64_t copied = 0;
    // The CRC wants the bytes in user space anyway: reading them back after
    // the kernel copied them costs more than reading and writing them here.
    auto* file = dynamic_cast<FileWriteStream*>(&to);
    if (file != nullptr) {
        file->reserve(size);
    }
    if (file != nullptr && crc == nullptr) {
        copied = copyInKernel(from, offset, size, *file, progress);
    }
    from.seek(offset + copied);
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
