#pragma once

#include "storage_file.h"
#include "streams.h"
#include "unique_fd.h"

#include <sys/types.h>

#include <cstddef>
#include <list>
#include <memory>

namespace storage {

class BudgetedReadStream;

// A cap on how many read descriptors one operation keeps open at once. Packing
// opens every file before it writes anything; beyond the cap the least
// recently used streams are parked (closed) and reopened when read again.
class DescriptorBudget {
public:
    explicit DescriptorBudget(std::size_t capacity);
    std::size_t capacity() const { return capacity_; }
    std::size_t openCount() const { return open_.size(); }

private:
    friend class BudgetedReadStream;
    void opened(BudgetedReadStream* stream);
    void closed(BudgetedReadStream* stream);
    void used(BudgetedReadStream* stream);

    std::size_t capacity_;
    std::list<BudgetedReadStream*> open_; // most recently used last
};

// A file's read stream that counts against a budget. It is opened at once, so
// a file that cannot be read fails where it is added; reopening a parked one
// fails clearly when the file vanished or was replaced meanwhile.
class BudgetedReadStream final : public InputStream {
public:
    BudgetedReadStream(std::shared_ptr<StorageFile> file, DescriptorBudget& budget);
    // Takes a descriptor from openDescriptor(), opened on another thread.
    BudgetedReadStream(std::shared_ptr<StorageFile> file, DescriptorBudget& budget, UniqueFd opened);
    ~BudgetedReadStream() override;
    BudgetedReadStream(const BudgetedReadStream&) = delete;
    BudgetedReadStream& operator=(const BudgetedReadStream&) = delete;

    std::size_t read(void* buffer, std::size_t size) override;
    std::uint64_t position() const override { return position_; }
    void seek(std::uint64_t position) override { position_ = position; }
    std::uint64_t size() const override;
    int descriptor() override;

    // The file's read descriptor; a folder that held none before holds none after.
    static UniqueFd openDescriptor(StorageFile& file);

    bool parked() const { return !fd_.valid(); }
    const std::shared_ptr<StorageFile>& file() const { return file_; }

private:
    friend class DescriptorBudget;
    void open();
    void adopt(UniqueFd fd);
    void park();

    std::shared_ptr<StorageFile> file_;
    DescriptorBudget& budget_;
    UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0; // as of the last open, for a parked stream
};

} // namespace storage
