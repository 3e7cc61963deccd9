// The unpack driver: which files are unpacked how, and format detection.

#include "packer.h"

#include "formats/error.h"
#include "platform/storage/error.h"

namespace Compress {

QCoro::Task<std::shared_ptr<storage::RandomAccessStream>> Packer::openChosenFile(StorageFilePtr file)
{
    // Thrown before the pointer is used, so an empty item reaches the caller's catch block like a
    // failed open and its reason is noted there.
    if (!file) {
        throw storage::Error("the chosen item is not a file");
    }
    co_return co_await file->OpenReadAsync();
}

QCoro::Task<bool> Packer::unpackFiles(std::vector<StorageFilePtr> files)
{
    bool result = true;
    _storageFolder = nullptr;
    if (files.empty()) {
        co_return false;
    }
    try {
        // Detection of the first file only chooses between one volume set and separate archives.
        // In the second case unpackFile detects the type again for each file, the first included.
        result = co_await detectArchiveType(files.front());
        // Only the first noted reason is kept, so if a probe already failed with an error, that
        // error stays and this text is dropped.
        if (!result && files.front()) {
            noteFailure(QStringLiteral("\"%1\" is not an archive of a known format").arg(files.front()->Name()));
        }
        if (_archiveType == RarMultiArchive) {
            // The first file decides: the whole list is one volume set.
            result = co_await unpackMultipartRar(files);
        } else {
            for (const StorageFilePtr& file : files) {
                // The file is unpacked before the results are combined, so a failure does not stop
                // the files after it. With results true, false, true the third is still unpacked
                // and the operation returns false.
                const bool fileResult = co_await unpackFile(file);
                result = result && fileResult;
            }
        }
    } catch (...) {
        noteFailure(std::current_exception());
        result = false;
    }
    co_return finishOperation(result, "unpacking");
}

QCoro::Task<bool> Packer::unpackFile(StorageFilePtr file)
{
    _storageFolder = nullptr;
    bool result = true;
    try {
        // The returned flag is not used; _archiveType alone selects the branch. An unknown type
        // therefore leaves the result true, and it is unpackFiles that reports false when the
        // first file is unknown.
        co_await detectArchiveType(file);
        switch (_archiveType) {
        case RarArchive:
            result = co_await decompressRAR(file);
            break;
        case ZipArchive:
            result = co_await decompressZIP(file);
            break;
        case SevenZipArchive:
            result = co_await decompress7Z(file);
            break;
        case TarArchive:
            result = co_await decompressTAR(file);
            break;
        case GZipArchive:
            result = co_await decompressGZip(file);
            break;
        case UnknownArchive:
        case RarMultiArchive:
            break; // skipped: not ours, or one volume of a set given on its own
        }
    } catch (...) {
        noteFailure(std::current_exception());
        result = false;
    }
    // Runs after a failure too. _storageFolder was cleared at the start and is set once extraction
    // has created its root, so a partly written folder is still reported, while a password request
    // leaves it null.
    if (resultsItem) {
        resultsItem->setStorageFolder(_storageFolder);
    }
    addResultFolderName(_storageFolder);
    co_return result;
}

QCoro::Task<bool> Packer::unpackMultipartRar(std::vector<StorageFilePtr> files)
{
    // The volumes go to the reader exactly in the order given.
    std::vector<std::shared_ptr<storage::RandomAccessStream>> streams;
    // These point into the streams above, which must stay alive until the archive has been closed.
    std::vector<storage::InputStream*> views;
    for (const StorageFilePtr& file : files) {
        streams.push_back(co_await openChosenFile(file));
        views.push_back(&streams.back()->readView());
    }
    auto archive = formats::openRarVolumes(views, formats::OpenOptions{_password, {}});
    // An exception from here or from opening the volumes is caught in unpackFiles. An encrypted
    // first file without a password makes this return false with _password set to the empty text.
    const bool result = co_await decompressRarArchive(*archive, storage::nameWithoutExtension(files.front()->Name()));
    addResultFolderName(_storageFolder);
    archive.reset();
    co_return result;
}

QCoro::Task<bool> Packer::decompressRAR(StorageFilePtr file)
{
    // The archive reads through this stream during the whole extraction, so the stream is kept in
    // a local that outlives it. Errors pass to unpackFile, which also reports the result folder.
    auto stream = co_await openChosenFile(file);
    auto archive = formats::open(formats::Format::Rar, stream->readView(), formats::OpenOptions{_password, {}});
    const bool result = co_await decompressRarArchive(*archive, storage::nameWithoutExtension(file->Name()));
    archive.reset();
    co_return result;
}

// Leaves its answer in _archiveType, reset here so that a previous file's type cannot carry over.
// The probes return false when they fail with an error, not when the format differs; such a
// failure ends the chain. If RAR matched and the ZIP probe then failed, the type stays RarArchive
// and the result is false.
QCoro::Task<bool> Packer::detectArchiveType(StorageFilePtr file)
{
    bool result = true;
    _archiveType = UnknownArchive;
    try {
        // Every probe runs; a later match overrides an earlier one.
        if (!co_await isRarArchive(file) || !co_await isZipArchive(file) || !co_await isSevenZipArchive(file)
            || !co_await isTarArchive(file) || !co_await isGZipArchive(file)) {
            result = false;
        }
    } catch (...) {
        noteFailure(std::current_exception());
        result = false;
    }
    // Probes that ran without error but matched nothing leave the result true, so the missing type
    // has to be turned into false here.
    if (_archiveType == UnknownArchive) {
        co_return false;
    }
    co_return result;
}

QCoro::Task<bool> Packer::probe(StorageFilePtr file, formats::Format format, archiveType match)
{
    try {
        auto stream = co_await openChosenFile(file);
        storage::InputStream& view = stream->readView();
        // A full match replaces the type found by an earlier probe. The signature test below is
        // weaker and counts only while the type is unknown: a file already taken as RAR is not
        // changed by a mere ZIP signature.
        if (formats::isFormat(format, view)) {
            _archiveType = match;
        } else if (_archiveType == UnknownArchive) {
            // A damaged file of the format is still that format: its open
            // fails, where skipping it would report success.
            view.seek(0);
            if (formats::carriesSignature(format, view)) {
                _archiveType = match;
            }
        }
    } catch (...) {
        noteFailure(std::current_exception());
        co_return false;
    }
    co_return true;
}

// Does not go through probe, because the archive must be opened to tell a single RAR from one
// volume of a set. If that open throws, the type stays unknown and detectArchiveType stops with
// false.
QCoro::Task<bool> Packer::isRarArchive(StorageFilePtr file)
{
    try {
        auto stream = co_await openChosenFile(file);
        storage::InputStream& view = stream->readView();
        if (formats::isFormat(formats::Format::Rar, view)) {
            // Same view, not moved back: the reader finds its own start.
            auto archive = formats::open(formats::Format::Rar, view);
            const bool volume = archive->isVolume();
            // Closed while the stream it reads from is still open.
            archive.reset();
            _archiveType = volume ? RarMultiArchive : RarArchive;
        }
    } catch (...) {
        noteFailure(std::current_exception());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> Packer::isZipArchive(StorageFilePtr file)
{
    // Not a coroutine itself: it hands on probe's task, and the file is moved into probe's own
    // by-value parameter, which lasts across its waits.
    return probe(std::move(file), formats::Format::Zip, ZipArchive);
}

QCoro::Task<bool> Packer::isSevenZipArchive(StorageFilePtr file)
{
    return probe(std::move(file), formats::Format::SevenZip, SevenZipArchive);
}

QCoro::Task<bool> Packer::isTarArchive(StorageFilePtr file)
{
    return probe(std::move(file), formats::Format::Tar, TarArchive);
}

QCoro::Task<bool> Packer::isGZipArchive(StorageFilePtr file)
{
    return probe(std::move(file), formats::Format::GZip, GZipArchive);
}

} // namespace Compress
