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

    QString Name() const override { return name_; }
    QString Path() const override;
    const std::shared_ptr<StorageFolder>& parentFolder() const { return parent_; }

    QCoro::Task<std::shared_ptr<RandomAccessStream>> OpenReadAsync();
    QCoro::Task<std::shared_ptr<RandomAccessStream>> OpenStreamForReadAsync() { return OpenReadAsync(); }
    // A new, empty file content written from its start; the file is truncated.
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
};

using StorageFilePtr = std::shared_ptr<StorageFile>;

} // namespace storage
