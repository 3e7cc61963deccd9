#pragma once

#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "platform/ui/observable_collection.h"
#include "platform/ui/property_changed.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Compress {

// One row of the results list (a written file, the folder it went into and its
// size), or, for the one object the page owns, the results container whose
// Items are the rows on screen and whose storageFolder the results belong to.
class fileItem {
public:
    using ItemList = ui::ObservableCollection<std::shared_ptr<fileItem>>;

    ui::PropertyChangedEvent<fileItem> PropertyChanged;

private:
    std::shared_ptr<storage::StorageFile> _storageFile;
    std::shared_ptr<storage::StorageFolder> _storageFolder;
    std::uint64_t _size = 0;

public:
    std::shared_ptr<storage::StorageFolder> parent;

    const std::shared_ptr<ItemList>& Items() const { return items_; }
    void setItems(std::shared_ptr<ItemList> items) { items_ = std::move(items); }

    const std::shared_ptr<storage::StorageFolder>& storageFolder() const { return _storageFolder; }
    void setStorageFolder(std::shared_ptr<storage::StorageFolder> folder);

    const std::shared_ptr<storage::StorageFile>& storageFile() const { return _storageFile; }
    void setStorageFile(std::shared_ptr<storage::StorageFile> file);

    // The folder's name when a folder is set, else the file's, else "".
    QString name() const;

    std::uint64_t size() const { return _size; }
    void setSize(std::uint64_t size);

    QString sizetext() const;

    void OnPropertyChanged(const ui::PropertyChangedEventArgs& e);

private:
    std::shared_ptr<ItemList> items_;
};

using fileItemPtr = std::shared_ptr<fileItem>;

} // namespace Compress
