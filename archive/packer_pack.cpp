// Packing chosen files, or one folder, into a new ZIP.

#include "packer.h"

namespace Compress {

QCoro::Task<bool> Packer::packFiles(std::vector<StorageFilePtr> _Files)
{
    _storageFolder = nullptr;
    (void)_Files;
    co_return false;
}

QCoro::Task<bool> Packer::packFolder(StorageFolderPtr _Folder)
{
    _storageFolder = nullptr;
    (void)_Folder;
    co_return false;
}

QCoro::Task<bool> Packer::compressFiles(std::vector<StorageFilePtr> _Files)
{
    (void)_Files;
    co_return false;
}

QCoro::Task<bool> Packer::compressFolder(StorageFolderPtr rootFolder)
{
    (void)rootFolder;
    co_return false;
}

QCoro::Task<bool> Packer::addFolderToArchive(StorageFolderPtr folder, QString path)
{
    (void)folder;
    (void)path;
    co_return false;
}

} // namespace Compress
