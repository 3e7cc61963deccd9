#pragma once

#include "streams.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace storage {

// Appends `size` bytes of `from`, starting at `offset`, to `to`, calling
// `progress` with the running count after each piece. Leaves `from` at an
// unspecified position. Throws storage::Error when `from` ends early or a
// write fails. With `crc` given, it receives the CRC-32 (the ZIP and gzip
// polynomial) of the copied bytes.
//
// From a stream with a descriptor into a FileWriteStream on the same file
// system, one that shares blocks or copies on its server (btrfs, XFS, NFS,
// SMB), the bytes are copied inside the kernel (copy_file_range), in pieces
// of a few MiB, where both sides line up within a page; where the kernel
// refuses, and everywhere else, they are read and written, a thread reading
// ahead for large copies: `from` is then read on that thread while the copy
// runs, so `progress` must not use it.
void copyRange(InputStream& from, std::uint64_t offset, std::uint64_t size, OutputStream& to,
               const std::function<void(std::uint64_t copied)>& progress, std::uint32_t* crc = nullptr);

// The most one kernel call copies: progress comes several times a second even
// from a slow disk, and the calls cost nothing noticeable.
constexpr std::uint64_t kKernelCopyPiece = 8 << 20;

// Tests only: the call that copies inside the kernel, to show it refusing or
// stopping short; while one is set, every file system takes the kernel copy.
// nullptr: ::copy_file_range, on the file systems above.
using KernelCopy = ssize_t (*)(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size,
                               unsigned int flags);
void setKernelCopyForTesting(KernelCopy copy);

} // namespace storage
