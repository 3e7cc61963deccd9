/*
 * Holds the data of a results row and tells listeners which property changed. The setters store
 * first and raise afterwards, so a listener that reads back sees the new value. Texts such as the
 * name are computed on each read.
 */
#include "file_item.h"

#include "packer.h"

namespace Compress {

void fileItem::setStorageFolder(std::shared_ptr<storage::StorageFolder> folder)
{
    _storageFolder = std::move(folder);
    OnPropertyChanged({QStringLiteral("name")});
}

void fileItem::setStorageFile(std::shared_ptr<storage::StorageFile> file)
{
    _storageFile = std::move(file);
    OnPropertyChanged({QStringLiteral("name")});
}

QString fileItem::name() const
{
    if (_storageFolder) {
        return _storageFolder->Name();
    }
    if (_storageFile) {
        return _storageFile->Name();
    }
    return {};
}

void fileItem::setSize(std::uint64_t size)
{
    _size = size;
    OnPropertyChanged({QStringLiteral("size")});
    // The size text derives from the same number, so one change has to announce both properties.
    OnPropertyChanged({QStringLiteral("sizetext")});
}

QString fileItem::sizetext() const
{
    return Packer::sizeToString(_size);
}

void fileItem::OnPropertyChanged(const ui::PropertyChangedEventArgs& e)
{
    if (!PropertyChanged.empty()) {
        PropertyChanged.raise(*this, e);
    }
}

} // namespace Compress
