#pragma once

#include "archive/entry_pace.h"
#include "archive/file_item.h"
#include "formats/archive.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/text_block.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace formats {
class ZipWriter;
}

namespace Compress {

// The archive engine: one object per user operation. The page sets the input
// fields, awaits exactly one operation and reads the outcome fields. Every
// operation completes with true or false and never throws.
class Packer {
public:
    enum archiveType : std::int32_t {
        UnknownArchive = 0,
        RarArchive = 1,
        RarMultiArchive = 2,
        ZipArchive = 3,
        SevenZipArchive = 4,
        TarArchive = 5,
        GZipArchive = 6,
    };

    using StorageFilePtr = std::shared_ptr<storage::StorageFile>;
    using StorageFolderPtr = std::shared_ptr<storage::StorageFolder>;

    Packer();
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;

    StorageFolderPtr _storageFolder;
    archiveType _archiveType = UnknownArchive;
    StorageFolderPtr _destinationFolder;
    // None: no password was supplied. The empty text, set by an extraction,
    // is the password request.
    std::optional<QString> _password;
    std::int64_t _entryTotal = 0;
    QPointer<ui::TextBlock> progressLabel;
    QPointer<ui::ProgressBar> progressBar;
    fileItemPtr resultsItem;
    StorageFolderPtr resultFolder;
    bool cancelOn = false;

private:
    std::shared_ptr<formats::ZipWriter> _archive;
    // The read streams packing holds open until the save, within a descriptor budget.
    struct PackingInputs;
    std::shared_ptr<PackingInputs> _inputs;

public:
    // Unpacking (driver and detection).
    QCoro::Task<bool> unpackFiles(std::vector<StorageFilePtr> files);
    QCoro::Task<bool> unpackFile(StorageFilePtr file);
    QCoro::Task<bool> unpackMultipartRar(std::vector<StorageFilePtr> files);
    QCoro::Task<bool> decompressRAR(StorageFilePtr file);
    QCoro::Task<bool> detectArchiveType(StorageFilePtr file);
    QCoro::Task<bool> isRarArchive(StorageFilePtr file);
    QCoro::Task<bool> isZipArchive(StorageFilePtr file);
    QCoro::Task<bool> isSevenZipArchive(StorageFilePtr file);
    QCoro::Task<bool> isTarArchive(StorageFilePtr file);
    QCoro::Task<bool> isGZipArchive(StorageFilePtr file);

    // Extraction of one archive into a new root folder.
    QCoro::Task<bool> decompressZIP(StorageFilePtr _File);
    QCoro::Task<bool> decompressTAR(StorageFilePtr _File);
    QCoro::Task<bool> decompress7Z(StorageFilePtr _File);
    QCoro::Task<bool> decompressGZip(StorageFilePtr _File);
    // The caller opened the archive and closes it afterwards.
    QCoro::Task<bool> decompressRarArchive(formats::Archive& Archive, QString folderName);

    bool setProgressText(const QString& text);
    bool setProgressBar(std::int32_t percent);
    void archive_EntryExtractionBegin(const formats::Entry& entry);
    void archive_CompressedBytesRead(std::int64_t bytesRead);

    // Packing into a new ZIP.
    QCoro::Task<bool> packFiles(std::vector<StorageFilePtr> _Files);
    QCoro::Task<bool> packFolder(StorageFolderPtr _Folder);
    QCoro::Task<bool> compressFiles(std::vector<StorageFilePtr> _Files);
    QCoro::Task<bool> compressFolder(StorageFolderPtr rootFolder);

    // A byte count as the results list shows it ("1,023 B", "1.50 KB", ...).
    static QString sizeToString(std::uint64_t size);
    void addResultFolderName(StorageFolderPtr storageFolder);

    // The message of the first failure of the operation (empty when none
    // failed, or it was cancelled); logged once when the operation fails.
    const QString& failureReason() const { return _failureReason; }

private:
    QCoro::Task<bool> addFolderToArchive(StorageFolderPtr folder, QString path);
    // Creates the ZIP under a free name, saves the archive into it and reports it.
    QCoro::Task<bool> finishZip(formats::ZipWriter& zip, QString baseName, bool showName);
    QCoro::Task<bool> probe(StorageFilePtr file, formats::Format format, archiveType match);
    // Opens a chosen file; an empty entry (an activated item that is no file)
    // fails like a file that cannot be opened.
    static QCoro::Task<std::shared_ptr<storage::RandomAccessStream>> openChosenFile(StorageFilePtr file);
    QCoro::Task<bool> decompressFile(StorageFilePtr file, formats::Format format);
    QCoro::Task<bool> extractArchive(formats::Archive& archive, QString rootName, bool skipEncrypted);
    QCoro::Task<bool> UncompressEntry(StorageFolderPtr newFolder, formats::Entry newEntry);

    // The archive whose entries are being written, for UncompressEntry.
    formats::Archive* _openArchive = nullptr;
    // The wait before each entry.
    EntryPace _entryPace;

    void noteFailure(std::exception_ptr error);
    void noteFailure(const QString& reason);
    // Logs the failure's reason once, when the result is false.
    bool finishOperation(bool result, const char* operation) const;
    QString _failureReason;
};

// How an entry's key names its folder levels and its file.
struct EntryPath {
    QStringList levels;
    QString fileName;
};
EntryPath splitEntryKey(const QString& key);

} // namespace Compress
