#pragma once

#include "storage_item.h"
#include "unique_fd.h"

#include <QCoroTask>

#include <sys/types.h>

#include <memory>
#include <vector>

namespace storage {

class StorageFile;

struct BasicProperties {
    std::uint64_t Size = 0;
};

// A folder held by an open descriptor: everything made in it is made relative
// to that descriptor, so renaming or relinking its path cannot redirect a write.
class StorageFolder final : public IStorageItem, public std::enable_shared_from_this<StorageFolder> {
public:
    // Follows links in the given path: it names a folder the user chose.
    static QCoro::Task<std::shared_ptr<StorageFolder>> GetFolderFromPathAsync(QString path);
    static std::shared_ptr<StorageFolder> fromPath(const QString& path);

    QString Name() const override { return name_; }
    QString Path() const override { return path_; }

    QCoro::Task<std::shared_ptr<StorageFolder>> CreateFolderAsync(QString name, CreationCollisionOption option);
    QCoro::Task<std::shared_ptr<StorageFile>> CreateFileAsync(QString name, CreationCollisionOption option);
    // Direct sub-folders (links to folders are not entered) and direct regular
    // files (a link to a regular file counts as that file), in name order.
    QCoro::Task<std::vector<std::shared_ptr<StorageFolder>>> GetFoldersAsync();
    QCoro::Task<std::vector<std::shared_ptr<StorageFile>>> GetFilesAsync();

    // The same operations without a coroutine frame, for code that is not one.
    std::shared_ptr<StorageFolder> createFolder(const QString& name, CreationCollisionOption option);
    std::shared_ptr<StorageFile> createFile(const QString& name, CreationCollisionOption option);
    std::vector<std::shared_ptr<StorageFolder>> folders();
    std::vector<std::shared_ptr<StorageFile>> files();

    // The folder's descriptor; reopened by path after releaseDescriptor(),
    // refusing a folder that is no longer the same one.
    int fd() const;
    // Lets go of the descriptor until the folder is used again, so that
    // walking a large tree does not hold one descriptor per folder.
    void releaseDescriptor() { fd_.reset(); }
    bool holdsDescriptor() const { return fd_.valid(); }
    // False once the folder was removed while held open (writing there would
    // lose the files).
    bool isPresent() const;

    StorageFolder(UniqueFd fd, QString name, QString path);

private:
    mutable UniqueFd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    QString name_;
    QString path_;
};

using StorageFolderPtr = std::shared_ptr<StorageFolder>;

} // namespace storage
