#pragma once

#include "streams.h"
#include "unique_fd.h"

#include <vector>

namespace storage {

// A read stream over an open file descriptor; it is its own sequential view,
// so asking for the view twice gives the same object at its current position.
class RandomAccessStream final : public InputStream {
public:
    explicit RandomAccessStream(UniqueFd fd);

    InputStream& readView() { return *this; }

    std::size_t read(void* buffer, std::size_t size) override;
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override;
    std::uint64_t size() const override;
    int descriptor() override { return fd_.get(); }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
    std::uint64_t position_ = 0;
};

// A buffered write stream over a new file's descriptor.
class FileWriteStream final : public OutputStream {
public:
    explicit FileWriteStream(UniqueFd fd);
    ~FileWriteStream() override;

    void write(const void* data, std::size_t size) override;
    // Moves past the bytes instead of writing them; the file's length is set
    // at the next flush or close when it ends in a hole.
    void writeZeros(std::uint64_t size) override;
    void flush() override;
    std::uint64_t length() const override { return length_; }
    void close() override;

    // For copies that stay in the kernel: writes out what is buffered and
    // gives the descriptor, whose file offset is then length(); appended(n)
    // counts the n bytes written there since.
    int appendDescriptor();
    void appended(std::uint64_t size);
    // Allocates the next `size` bytes at once, keeping the length: ext4 then
    // writes them a fifth faster than page by page. Only a hint; what is not
    // written is given back before a hole or at close.
    void reserve(std::uint64_t size);

    // Tests only: the call that closes a written file's descriptor, to show
    // a close that reports a failed write (EIO, a quota). nullptr: ::close.
    static void setCloseForTesting(int (*closeFd)(int));

private:
    void drain();

    void extendOverHole();
    void giveBackReservation();

    UniqueFd fd_;
    std::vector<unsigned char> buffer_;
    std::uint64_t length_ = 0;
    bool endsInHole_ = false;
    std::uint64_t reservedEnd_ = 0;
};

} // namespace storage
