// Extraction of one opened archive into a new root folder, entry by entry.

#include "packer.h"

#include "common/globals.h"
#include "platform/storage/error.h"

#include <algorithm>

namespace Compress {

using storage::CreationCollisionOption;

// Cuts the key at its last separator and splits what precedes it into levels: "a/b/c.txt" gives
// the levels a and b and the file name c.txt. A key that ends in a separator gives an empty file
// name.
EntryPath splitEntryKey(const QString& key)
{
    const auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // Stays -1 when the key has no separator, and the whole key is then the file name.
    qsizetype last = -1;
    for (qsizetype i = key.size() - 1; i >= 0; --i) {
        if (isSeparator(key[i])) {
            last = i;
            break;
        }
    }
    EntryPath path;
    path.fileName = last < 0 ? key : key.mid(last + 1);
    if (last <= 0) {
        return path; // no directory part, or only a leading separator
    }
    // Both separators split the directory part, so "a\b/c" and "a/b/c" name
    // the same folders and a backslash can never hide a ".." level.
    const QString directory = key.left(last);
    QString level;
    for (const QChar c : directory) {
        if (isSeparator(c)) {
            path.levels << level;
            level.clear();
        } else {
            level += c;
        }
    }
    // No separator follows the last level inside the directory part, so the loop leaves it in the
    // buffer and it is added here. For "a//b/c" the levels are a, an empty one and b.
    path.levels << level;
    // "./" prefixes (GNU tar's "tar cf x.tar .") name the root itself; empty and
    // ".." levels stay and make the level's creation fail.
    path.levels.removeIf([](const QString& l) { return l == QLatin1String("."); });
    return path;
}

QCoro::Task<bool> Packer::decompressFile(StorageFilePtr file, formats::Format format)
{
    auto stream = co_await openChosenFile(file);
    formats::OpenOptions options;
    if (format == formats::Format::Zip) {
        options.password = _password;
    }
    options.archiveName = file->Name();
    auto archive = formats::open(format, stream->readView(), options);
    if (format == formats::Format::Zip) {
        archive->onEntryBegins = [this](const formats::Entry& entry) { archive_EntryExtractionBegin(entry); };
        archive->onBytesRead = [this](std::int64_t bytes) { archive_CompressedBytesRead(bytes); };
    }
    const bool skipEncrypted = format != formats::Format::Zip;
    co_return co_await extractArchive(*archive, storage::nameWithoutExtension(file->Name()), skipEncrypted);
}

QCoro::Task<bool> Packer::decompressZIP(StorageFilePtr _File)
{
    return decompressFile(std::move(_File), formats::Format::Zip);
}

QCoro::Task<bool> Packer::decompressTAR(StorageFilePtr _File)
{
    return decompressFile(std::move(_File), formats::Format::Tar);
}

QCoro::Task<bool> Packer::decompress7Z(StorageFilePtr _File)
{
    return decompressFile(std::move(_File), formats::Format::SevenZip);
}

QCoro::Task<bool> Packer::decompressGZip(StorageFilePtr _File)
{
    return decompressFile(std::move(_File), formats::Format::GZip);
}

QCoro::Task<bool> Packer::decompressRarArchive(formats::Archive& Archive, QString folderName)
{
    return extractArchive(Archive, std::move(folderName), false);
}

QCoro::Task<bool> Packer::extractArchive(formats::Archive& archive, QString rootName, bool skipEncrypted)
{
    bool success = true;
    const std::vector<formats::Entry>& entries = archive.entries();
    // Only ZIP and RAR take a password; the test looks past folder entries,
    // which zippers write first and never encrypt.
    const auto firstFile = std::find_if(entries.begin(), entries.end(),
                                        [](const formats::Entry& entry) { return !entry.isDirectory; });
    if (!skipEncrypted && firstFile != entries.end() && firstFile->isEncrypted && !_password) {
        _password = QString(); // ask for a password
        co_return false;
    }
    StorageFolderPtr rootFolder = co_await _destinationFolder->CreateFolderAsync(
        rootName, CreationCollisionOption::GenerateUniqueName);
    _storageFolder = rootFolder;
    const auto total = static_cast<std::int64_t>(entries.size());
    std::int32_t count = 0;
    bool skippedEncrypted = false;
    _openArchive = &archive;
    _entryPace.restart();
    // The folders of the previous entry's path: consecutive entries mostly share
    // their levels, and reopening each level costs three system calls.
    std::vector<std::pair<QString, StorageFolderPtr>> chain;
    // Folders stay with their rows but let go of their descriptors once the
    // walk leaves them: an archive of thousands of folders must not hold
    // thousands of descriptors.
    struct ReleaseOnExit {
        std::vector<std::pair<QString, StorageFolderPtr>>& chain;
        const StorageFolderPtr& root;
        ~ReleaseOnExit()
        {
            for (auto& level : chain) {
                level.second->releaseDescriptor();
            }
            root->releaseDescriptor();
        }
    } releaseOnExit{chain, rootFolder};
    for (const formats::Entry& entry : entries) {
        ++count;
        setProgressBar(static_cast<std::int32_t>(count * std::int64_t{100} / total));
        if (entry.isDirectory) {
            continue;
        }
        if (skipEncrypted && entry.isEncrypted) {
            skippedEncrypted = true;
            continue;
        }
        if (entry.key.isNull()) {
            _openArchive = nullptr;
            throw storage::Error("an entry of the archive has no name");
        }
        const EntryPath path = splitEntryKey(entry.key);
        StorageFolderPtr folder = rootFolder;
        qsizetype depth = 0;
        while (depth < path.levels.size() && depth < static_cast<qsizetype>(chain.size())
               && chain[static_cast<std::size_t>(depth)].first == path.levels[depth]
               && chain[static_cast<std::size_t>(depth)].second->isPresent()) {
            folder = chain[static_cast<std::size_t>(depth)].second;
            ++depth;
        }
        for (std::size_t left = static_cast<std::size_t>(depth); left < chain.size(); ++left) {
            chain[left].second->releaseDescriptor();
        }
        chain.resize(static_cast<std::size_t>(depth));
        for (; depth < path.levels.size(); ++depth) {
            folder = co_await folder->CreateFolderAsync(path.levels[depth], CreationCollisionOption::OpenIfExists);
            chain.emplace_back(path.levels[depth], folder);
        }
        const bool written = co_await UncompressEntry(folder, entry);
        success = success && written;
        if (!success) {
            break;
        }
    }
    _openArchive = nullptr;
    // A file left out because no password can open it is not a success.
    co_return success && !skippedEncrypted;
}

QCoro::Task<bool> Packer::UncompressEntry(StorageFolderPtr newFolder, formats::Entry newEntry)
{
    if (cancelOn) {
        co_return false;
    }
    // Lets the page paint the progress and handle its buttons between entries.
    co_await _entryPace.next();

    bool success = true;
    std::shared_ptr<storage::FileWriteStream> stream;
    try {
        const QString filename = splitEntryKey(newEntry.key).fileName;
        auto outFile = co_await newFolder->CreateFileAsync(filename, CreationCollisionOption::ReplaceExisting);
        stream = co_await outFile->OpenStreamForWriteAsync();
        try {
            if (_openArchive == nullptr) {
                throw storage::Error("no archive is open");
            }
            _openArchive->writeEntry(newEntry, *stream);
        } catch (...) {
            noteFailure(std::current_exception());
            success = false; // the file keeps what was written
        }
        stream->flush();
        const std::uint64_t length = stream->length();
        if (success && _password && length != static_cast<std::uint64_t>(newEntry.size)) {
            noteFailure(QStringLiteral("\"%1\" came out at %2 bytes, not the %3 its entry declares")
                            .arg(filename).arg(length).arg(newEntry.size));
            success = false;
            setProgressText(Common::Globals::localize(QStringLiteral("strErrorEncountered")) + QStringLiteral(" (")
                            + filename + QStringLiteral(", ") + sizeToString(length) + QStringLiteral(")"));
        }
        // A close can still report that the data did not arrive (EIO on a
        // network or FUSE file system, a quota): only a closed file is listed.
        stream->close();
        if (success) {
            auto row = std::make_shared<fileItem>();
            row->setStorageFile(outFile);
            row->parent = newFolder;
            row->setSize(length);
            if (resultsItem && resultsItem->Items()) {
                resultsItem->Items()->Append(row);
            }
            setProgressText(Common::Globals::localize(QStringLiteral("strExtracted")) + QStringLiteral(" ") + filename
                            + QStringLiteral("(") + sizeToString(length) + QStringLiteral(")"));
        }
    } catch (...) {
        noteFailure(std::current_exception());
        success = false;
    }
    if (stream) {
        try {
            stream->close();
        } catch (...) {
        }
    }
    co_return success;
}

} // namespace Compress
