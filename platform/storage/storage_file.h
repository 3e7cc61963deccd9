#pragma once

#include "file_streams.h"
#include "storage_folder.h"
#include "storage_item.h"

#include <QCoroTask>

#include <memory>

namespace storage {

// A file named inside a folder that is held open. Reading follows a link (the
// content is what the user means); writing never does.
class StorageFile final : public IStorageItem {
public:
    static QCoro::Task<std::shared_ptr<StorageFile>> GetFileFromPathAsync(QString path);
    static std::shared_ptr<StorageFile> fromPath(const QString& path);

    StorageFile(std::shared_ptr<StorageFolder> parent, QString name);
    // A file this process just created exclusively: the first write goes
    // through the create's own descriptor, never through the name again.
    StorageFile(std::shared_ptr<StorageFolder> parent, QString name, UniqueFd created);

    QString Name() const override { return name_; }
    QString Path() const override;
    const std::shared_ptr<StorageFolder>& parentFolder() const { return parent_; }

    QCoro::Task<std::shared_ptr<RandomAccessStream>> OpenReadAsync();
    QCoro::Task<std::shared_ptr<RandomAccessStream>> OpenStreamForReadAsync() { return OpenReadAsync(); }
    // A new, empty file content written from its start; the file is truncated.
    // A file just created by CreateFileAsync is written through the descriptor
    // of that create, so nobody can swap the name for a link in between.
    QCoro::Task<std::shared_ptr<FileWriteStream>> OpenStreamForWriteAsync();
    QCoro::Task<BasicProperties> GetBasicPropertiesAsync();

    std::shared_ptr<RandomAccessStream> openRead();
    // The descriptor behind openRead(): a regular file, opened for reading.
    UniqueFd openReadDescriptor();
    std::shared_ptr<FileWriteStream> openWrite();
    BasicProperties basicProperties();

private:
    std::shared_ptr<StorageFolder> parent_;
    QString name_;
    UniqueFd created_;
};

using StorageFilePtr = std::shared_ptr<StorageFile>;

} // namespace storage
