// Packing chosen files, or one folder, into a new ZIP.

#include "packer.h"

#include "common/globals.h"
#include "formats/zip/zip_writer.h"
#include "platform/storage/async.h"
#include "platform/storage/budgeted_read_stream.h"

#include <sys/resource.h>

#include <algorithm>

namespace Compress {

namespace {

// Packing keeps every file open until the save; beyond this many descriptors
// the oldest streams are parked and reopened when the writer reaches them.
std::size_t descriptorBudget()
{
    // Takes a quarter of the soft descriptor limit, kept between 8 and 256: a limit of 1024 gives
    // 256, 400 gives 100, and 16 would give 4 but is raised to 8. The cap of 256 also stands when
    // the limit is unlimited or cannot be read.
    rlimit limit {};
    std::size_t budget = 256;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        budget = std::min<std::size_t>(budget, std::max<rlim_t>(limit.rlim_cur / 4, 8));
    }
    return budget;
}

} // namespace

// Owns the streams the ZIP writer reads from, so it has to outlive the writer's save. Members are
// destroyed in reverse order, which makes the streams go before the budget they were built with;
// keep the budget declared first.
struct Packer::PackingInputs {
    storage::DescriptorBudget budget{descriptorBudget()};
    // The writer is given raw pointers to these streams. Holding them through unique_ptr keeps
    // their addresses fixed when the vector grows.
    std::vector<std::unique_ptr<storage::BudgetedReadStream>> streams;

    // Opened on a worker thread: the page stays responsive and sees a cancel
    // while the files are opened one after the other.
    QCoro::Task<storage::InputStream*> open(StorageFilePtr file)
    {
        // The lambda holds its own reference to the file while the worker uses it. Only the
        // descriptor is opened there; the stream list is changed after the wait.
        auto opening = [file] { return storage::BudgetedReadStream::openDescriptor(*file); };
        storage::UniqueFd fd = co_await storage::offThread(std::move(opening));
        streams.push_back(std::make_unique<storage::BudgetedReadStream>(file, budget, std::move(fd)));
        co_return streams.back().get();
    }
};

QCoro::Task<bool> Packer::packFiles(std::vector<StorageFilePtr> _Files)
{
    _storageFolder = nullptr;
    if (_Files.empty()) {
        co_return false;
    }
    bool result = false;
    try {
        result = co_await compressFiles(std::move(_Files));
    } catch (...) {
        noteFailure(std::current_exception());
        result = false;
    }
    // Reached after success, cancel and exception alike. The writer is a local of compressFiles
    // and is gone by now, so no pointer into these streams is left. A cancel notes no reason, so
    // finishOperation returns false without logging.
    _inputs.reset();
    co_return finishOperation(result, "packing");
}

QCoro::Task<bool> Packer::packFolder(StorageFolderPtr _Folder)
{
    _storageFolder = nullptr;
    if (!_Folder) {
        co_return false;
    }
    bool result = false;
    try {
        result = co_await compressFolder(std::move(_Folder));
    } catch (...) {
        noteFailure(std::current_exception());
        result = false;
    }
    // When compressFolder throws, its own reset is skipped and the writer still points into the
    // streams, so it is dropped before them.
    _archive.reset();
    _inputs.reset();
    co_return finishOperation(result, "packing");
}

QCoro::Task<bool> Packer::finishZip(formats::ZipWriter& zip, QString baseName, bool showName)
{
    // A taken name yields a different one, which is why the label and the row below use the
    // created file and not baseName.
    auto zipFile = co_await _destinationFolder->CreateFileAsync(baseName + QStringLiteral(".zip"),
                                                                storage::CreationCollisionOption::GenerateUniqueName);
    auto out = co_await zipFile->OpenStreamForWriteAsync();
    if (showName) {
        setProgressText(Common::Globals::localize(QStringLiteral("strConverting")) + QStringLiteral(" ")
                        + zipFile->Name());
        co_await storage::nextTurn(); // shown before the save blocks the thread
    }
    zip.save(*out);
    // Closing comes before the size is read and the row is added, so an exception from the save or
    // the close leaves the ZIP unlisted.
    out->close();
    const auto properties = co_await zipFile->GetBasicPropertiesAsync();
    auto row = std::make_shared<fileItem>();
    row->setStorageFile(zipFile);
    row->parent = _destinationFolder;
    row->setSize(properties.Size);
    if (resultsItem) {
        if (resultsItem->Items()) {
            resultsItem->Items()->Append(row);
        }
        resultsItem->setStorageFolder(_destinationFolder);
    }
    addResultFolderName(_destinationFolder);
    co_return true;
}

QCoro::Task<bool> Packer::compressFiles(std::vector<StorageFilePtr> _Files)
{
    formats::ZipWriter zip;
    _inputs = std::make_shared<PackingInputs>();
    for (const StorageFilePtr& file : _Files) {
        storage::InputStream* stream = co_await _inputs->open(file);
        // Checked after the wait, during which the page may have set the flag. Returning here
        // comes before finishZip, so a cancelled run creates no ZIP.
        if (cancelOn) {
            co_return false;
        }
        zip.addEntry(file->Name(), stream);
    }
    QString baseName = QStringLiteral("Archive");
    // One chosen file lends its name, so "report.txt" becomes "report.zip"; two files, or an empty
    // stem, give "Archive.zip".
    if (_Files.size() == 1) {
        const QString single = storage::nameWithoutExtension(_Files.front()->Name());
        if (!single.isEmpty()) {
            baseName = single;
        }
    }
    co_return co_await finishZip(zip, baseName, false);
}

QCoro::Task<bool> Packer::compressFolder(StorageFolderPtr rootFolder)
{
    _archive = std::make_shared<formats::ZipWriter>();
    _inputs = std::make_shared<PackingInputs>();
    // A false result does not stop the save: the ZIP is written with the entries that were
    // collected, and the caller still gets false.
    const bool success = co_await addFolderToArchive(rootFolder, QString());
    co_await finishZip(*_archive, storage::nameWithoutExtension(rootFolder->Name()), true);
    _archive.reset();
    co_return success;
}

// Walks depth first, subfolders before files, adding to the shared _archive. The path is empty for
// the root and otherwise ends in "/", so "a.png" in the root's subfolder "img" becomes "img/a.png"
// and the root's name is left out. Folders get no entry of their own.
QCoro::Task<bool> Packer::addFolderToArchive(StorageFolderPtr folder, QString path)
{
    bool success = true;
    // Failures are caught per level: a subfolder that fails returns false and its siblings are
    // still added. If the second of three files cannot be opened, the first stays in the archive
    // and the third is not tried.
    try {
        const auto subFolders = co_await folder->GetFoldersAsync();
        for (const StorageFolderPtr& sub : subFolders) {
            const bool added = co_await addFolderToArchive(sub, path + sub->Name() + QStringLiteral("/"));
            if (!added) {
                success = false;
            }
        }
        const auto files = co_await folder->GetFilesAsync();
        for (const StorageFilePtr& file : files) {
            storage::InputStream* stream = co_await _inputs->open(file);
            _archive->addEntry(path + file->Name(), stream);
        }
    } catch (...) {
        noteFailure(std::current_exception());
        success = false;
    }
    // A deep tree must not hold one descriptor per folder until the save.
    folder->releaseDescriptor();
    co_return success;
}

} // namespace Compress
