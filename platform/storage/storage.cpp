/*
 * Opens, lists and creates folders and files by name relative to a directory descriptor. A folder
 * remembers its device and inode, so fd() can reopen a released descriptor by path and refuse a
 * different directory found there. A file holds its parent folder and a name and opens through the
 * parent's fd(); one just created also carries its write descriptor until openWrite() takes it.
 * The synchronous methods do the work and throw Error, while the Async ones run them through
 * offThread() or after turnIfDue().
 */
#include "async.h"
#include "error.h"
#include "file_names.h"
#include "storage_file.h"
#include "storage_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace storage {

namespace {

// A name takes at most this many numbered variants before creation gives up.
constexpr int kMaxUniqueAttempts = 10000;

[[noreturn]] void fail(const QString& what, int error)
{
    throw Error((what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

QByteArray encoded(const QString& name)
{
    return fileNameBytes(name);
}

QString childPath(const QString& folder, const QString& name)
{
    // The root's path already ends in a slash, so "/" and "a" give "/a" rather than "//a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// "name (2)", or for a file "stem (2).ext", counting from 2.
QString numberedName(const QString& name, int number, bool isFile)
{
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (isFile) {
        // Splits at the last dot only: "a.tar.gz" with number 2 becomes "a.tar (2).gz".
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            return name.left(dot) + suffix + name.mid(dot);
        }
    }
    return name + suffix;
}

UniqueFd openFolderAt(int parent, const QByteArray& name, const QString& shownName)
{
    // O_NOFOLLOW refuses a symbolic link under the name even when it points to a folder. This
    // agrees with list(), which does not count such a link as a Folder.
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(QStringLiteral("cannot open the folder \"%1\"").arg(shownName), errno);
    }
    return UniqueFd(fd);
}

bool lessByName(const QString& a, const QString& b)
{
    // Names that differ only in case fall back to the exact comparison, "A" before "a", so the
    // result does not depend on the order in which readdir returned them.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

enum class Kind { Folder, File, Other };

// Lists the folder once; a link to a folder is Other, a link to a regular file is File.
std::vector<QString> list(int folderFd, Kind wanted, const QString& shownPath)
{
    // Opening "." gives a read position of its own. A plain dup would share the position of
    // folderFd, and a second listing would start where the first one ended. The DIR takes over
    // this descriptor, so closedir leaves folderFd open.
    const int dupFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dupFd < 0) {
        fail(QStringLiteral("cannot list the folder \"%1\"").arg(shownPath), errno);
    }
    DIR* dir = ::fdopendir(dupFd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(dupFd);
        fail(QStringLiteral("cannot list the folder \"%1\"").arg(shownPath), error);
    }
    std::vector<QString> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) {
            continue;
        }
        struct stat st {};
        // Looks at the entry itself, not at what it points to; otherwise a link to a folder would
        // pass for a Folder.
        if (::fstatat(folderFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue; // vanished while listing
        }
        Kind kind = Kind::Other;
        if (S_ISDIR(st.st_mode)) {
            kind = Kind::Folder;
        } else if (S_ISREG(st.st_mode)) {
            kind = Kind::File;
        } else if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            // Flag 0 follows the link. A link whose target is missing fails here and stays Other.
            if (::fstatat(folderFd, raw, &target, 0) == 0 && S_ISREG(target.st_mode)) {
                kind = Kind::File;
            }
        }
        if (kind == wanted) {
            names.push_back(fileNameText(QByteArray(raw)));
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        fail(QStringLiteral("cannot list the folder \"%1\"").arg(shownPath), error);
    }
    std::sort(names.begin(), names.end(), lessByName);
    return names;
}

} // namespace

QString nameWithoutExtension(const QString& name)
{
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A name whose only dot comes first
    // gives an empty text.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

void checkName(const QString& name)
{
    // The name must stay a single entry of its folder: a slash or ".." would lead the *at() calls
    // elsewhere, and a zero character would cut the C string short, so that "a", zero, "b" would
    // act on "a".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(u'\0'))) {
        throw Error(QStringLiteral("the name \"%1\" is not allowed").arg(name).toStdString());
    }
}

// ---- StorageFolder ----

StorageFolder::StorageFolder(UniqueFd fd, QString name, QString path)
    : fd_(std::move(fd)), name_(std::move(name)), path_(std::move(path))
{
    // The identity comes from the open descriptor, not from the path, so it belongs to the
    // directory that was really opened. An invalid descriptor makes fstat fail and the constructor
    // throw.
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        fail(QStringLiteral("cannot open the folder \"%1\"").arg(path_), errno);
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

int StorageFolder::fd() const
{
    // Reached after folders() has released the descriptor. The first use opens the folder again
    // and keeps it open for later calls.
    if (!fd_.valid()) {
        UniqueFd reopened(::open(encoded(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st {};
        if (!reopened.valid() || ::fstat(reopened.get(), &st) != 0) {
            fail(QStringLiteral("cannot open the folder \"%1\"").arg(path_), errno);
        }
        // By now another directory may stand at the path. Inode numbers are unique only within one
        // device, so both values must match before the descriptor is kept.
        if (st.st_dev != device_ || st.st_ino != inode_) {
            throw Error(QStringLiteral("the folder \"%1\" was replaced").arg(path_).toStdString());
        }
        fd_ = std::move(reopened);
    }
    return fd_.get();
}

std::shared_ptr<StorageFolder> StorageFolder::fromPath(const QString& path)
{
    // The stored path is absolute, so a later reopening in fd() does not depend on the working
    // directory of that moment.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const int fd = ::open(encoded(absolute).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        fail(QStringLiteral("cannot open the folder \"%1\"").arg(path), errno);
    }
    QString name = QFileInfo(absolute).fileName();
    // The root has no last path component, so "/" serves as its name.
    if (name.isEmpty()) {
        name = absolute;
    }
    return std::make_shared<StorageFolder>(UniqueFd(fd), name, absolute);
}

QCoro::Task<std::shared_ptr<StorageFolder>> StorageFolder::GetFolderFromPathAsync(QString path)
{
    // Captures the path by value, so the work has its own copy wherever it runs.
    auto opening = [path] { return fromPath(path); };
    co_return co_await offThread(std::move(opening));
}

bool StorageFolder::isPresent() const
{
    struct stat st {};
    // A directory removed while still open can be queried through its descriptor, so success alone
    // proves nothing; the link count of 0 shows the removal.
    return ::fstat(fd(), &st) == 0 && st.st_nlink > 0;
}

std::shared_ptr<StorageFolder> StorageFolder::createFolder(const QString& name, CreationCollisionOption option)
{
    checkName(name);
    // A `continue` inside the switch moves this loop on. The first round tries the name as given,
    // the later ones "name (2)" up to "name (10000)".
    for (int attempt = 1; attempt <= kMaxUniqueAttempts; ++attempt) {
        const QString candidate = attempt == 1 ? name : numberedName(name, attempt, false);
        const QByteArray raw = encoded(candidate);
        // mkdirat tests and claims the name in one step, so of two creators only one succeeds. The
        // umask narrows the mode.
        if (::mkdirat(fd(), raw.constData(), 0777) == 0) {
            return std::make_shared<StorageFolder>(openFolderAt(fd(), raw, candidate), candidate,
                                                   childPath(path_, candidate));
        }
        const int error = errno;
        if (error != EEXIST) {
            fail(QStringLiteral("cannot create the folder \"%1\"").arg(candidate), error);
        }
        switch (option) {
        case CreationCollisionOption::GenerateUniqueName:
            continue;
        case CreationCollisionOption::OpenIfExists:
            // The existing entry must be a real folder: for a file or a link openFolderAt()
            // throws.
            return std::make_shared<StorageFolder>(openFolderAt(fd(), raw, candidate), candidate,
                                                   childPath(path_, candidate));
        // Replacing counts as failing here: an existing folder and its contents are left alone.
        case CreationCollisionOption::FailIfExists:
        case CreationCollisionOption::ReplaceExisting:
            fail(QStringLiteral("cannot create the folder \"%1\"").arg(candidate), error);
        }
    }
    throw Error(QStringLiteral("no free name for the folder \"%1\"").arg(name).toStdString());
}

std::shared_ptr<StorageFile> StorageFolder::createFile(const QString& name, CreationCollisionOption option)
{
    checkName(name);
    // Each file keeps its folder alive through this pointer. shared_from_this() requires that the
    // folder is itself owned by a shared_ptr.
    auto self = shared_from_this();
    for (int attempt = 1; attempt <= kMaxUniqueAttempts; ++attempt) {
        const QString candidate = attempt == 1 ? name : numberedName(name, attempt, true);
        const QByteArray raw = encoded(candidate);
        // O_EXCL reports EEXIST for whatever holds the name, even a link with no target, so this
        // call never opens or changes existing content.
        const int created = ::openat(fd(), raw.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (created >= 0) {
            return std::make_shared<StorageFile>(self, candidate, UniqueFd(created));
        }
        const int error = errno;
        if (error != EEXIST) {
            fail(QStringLiteral("cannot create the file \"%1\"").arg(candidate), error);
        }
        switch (option) {
        case CreationCollisionOption::GenerateUniqueName:
            continue;
        case CreationCollisionOption::OpenIfExists: {
            struct stat st {};
            // A link to a regular file is refused too, as openWrite() could not open it with
            // O_NOFOLLOW. The StorageFile returned below has no descriptor, so openWrite() will
            // open it by name and empty it.
            if (::fstatat(fd(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
                fail(QStringLiteral("cannot open the file \"%1\"").arg(candidate), EEXIST);
            }
            return std::make_shared<StorageFile>(self, candidate);
        }
        case CreationCollisionOption::ReplaceExisting: {
            // Replace means a new file: unlinking first also cuts any hard or
            // symbolic link that stood under the name.
            struct stat st {};
            // Folders are turned away before the unlink, so replacing a file never touches a
            // directory.
            if (::fstatat(fd(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
                fail(QStringLiteral("cannot create the file \"%1\"").arg(candidate), EISDIR);
            }
            // ENOENT means something else removed the entry meanwhile; the name is free either
            // way.
            if (::unlinkat(fd(), raw.constData(), 0) != 0 && errno != ENOENT) {
                fail(QStringLiteral("cannot replace the file \"%1\"").arg(candidate), errno);
            }
            // From 1 this goes to 0 and the loop's increment brings it back to 1, so the candidate
            // is the plain name, not "name (2)".
            --attempt; // try the same name again
            // Allows one removal only: if another process takes the name before the next round,
            // that round throws instead of deleting the newcomer.
            option = CreationCollisionOption::FailIfExists;
            continue;
        }
        case CreationCollisionOption::FailIfExists:
            fail(QStringLiteral("cannot create the file \"%1\"").arg(candidate), error);
        }
    }
    throw Error(QStringLiteral("no free name for the file \"%1\"").arg(name).toStdString());
}

std::vector<std::shared_ptr<StorageFolder>> StorageFolder::folders()
{
    std::vector<std::shared_ptr<StorageFolder>> result;
    // The listed text turns back into the exact bytes in encoded(), so folders whose names are not
    // UTF-8 open as well.
    for (const QString& name : list(fd(), Kind::Folder, path_)) {
        result.push_back(std::make_shared<StorageFolder>(openFolderAt(fd(), encoded(name), name), name,
                                                         childPath(path_, name)));
        // Known by its identity, opened again when used: a folder with
        // thousands of sub-folders must not hold one descriptor for each.
        result.back()->releaseDescriptor();
    }
    return result;
}

std::vector<std::shared_ptr<StorageFile>> StorageFolder::files()
{
    std::vector<std::shared_ptr<StorageFile>> result;
    auto self = shared_from_this();
    // Files are not opened here and hold no descriptor; one that is deleted after the listing
    // shows up only when it is used.
    for (const QString& name : list(fd(), Kind::File, path_)) {
        result.push_back(std::make_shared<StorageFile>(self, name));
    }
    return result;
}

// Creating runs once per unpacked entry: a turn of the event loop when one is
// due is enough; a worker thread would cost more than the creation itself.
QCoro::Task<std::shared_ptr<StorageFolder>> StorageFolder::CreateFolderAsync(QString name, CreationCollisionOption option)
{
    co_await turnIfDue();
    co_return createFolder(name, option);
}

QCoro::Task<std::shared_ptr<StorageFile>> StorageFolder::CreateFileAsync(QString name, CreationCollisionOption option)
{
    co_await turnIfDue();
    co_return createFile(name, option);
}

QCoro::Task<std::vector<std::shared_ptr<StorageFolder>>> StorageFolder::GetFoldersAsync()
{
    // Holding `self` in the lambda keeps the folder alive until the listing ends, even if the
    // caller drops its pointer meanwhile.
    auto self = shared_from_this();
    auto listing = [self] { return self->folders(); };
    co_return co_await offThread(std::move(listing));
}

QCoro::Task<std::vector<std::shared_ptr<StorageFile>>> StorageFolder::GetFilesAsync()
{
    auto self = shared_from_this();
    auto listing = [self] { return self->files(); };
    co_return co_await offThread(std::move(listing));
}

// ---- StorageFile ----

StorageFile::StorageFile(std::shared_ptr<StorageFolder> parent, QString name)
    : parent_(std::move(parent)), name_(std::move(name))
{
}

StorageFile::StorageFile(std::shared_ptr<StorageFolder> parent, QString name, UniqueFd created)
    : parent_(std::move(parent)), name_(std::move(name)), created_(std::move(created))
{
}

QString StorageFile::Path() const
{
    return childPath(parent_->Path(), name_);
}

std::shared_ptr<StorageFile> StorageFile::fromPath(const QString& path)
{
    const QFileInfo info(path);
    // A path that ends in a slash has an empty file name, which checkName() refuses. Only the
    // parent folder is opened here, so a missing file comes to light when it is first used.
    const QString name = info.fileName();
    checkName(name);
    auto parent = StorageFolder::fromPath(info.absolutePath());
    return std::make_shared<StorageFile>(std::move(parent), name);
}

QCoro::Task<std::shared_ptr<StorageFile>> StorageFile::GetFileFromPathAsync(QString path)
{
    auto opening = [path] { return fromPath(path); };
    co_return co_await offThread(std::move(opening));
}

UniqueFd StorageFile::openReadDescriptor()
{
    // Links are followed, because list() reports a link to a regular file as a File.
    const int fd = ::openat(parent_->fd(), encoded(name_).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(QStringLiteral("cannot open the file \"%1\"").arg(name_), errno);
    }
    UniqueFd owned(fd);
    struct stat st {};
    // Checks the descriptor rather than the name, so the file examined is the very one that will
    // be read, even if the name changes hands meanwhile.
    if (::fstat(fd, &st) != 0) {
        fail(QStringLiteral("cannot open the file \"%1\"").arg(name_), errno);
    }
    if (!S_ISREG(st.st_mode)) {
        fail(QStringLiteral("cannot open the file \"%1\"").arg(name_), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    // O_NONBLOCK only kept a FIFO from hanging the open; regular files ignore it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owned;
}

std::shared_ptr<RandomAccessStream> StorageFile::openRead()
{
    return std::make_shared<RandomAccessStream>(openReadDescriptor());
}

std::shared_ptr<FileWriteStream> StorageFile::openWrite()
{
    // Hands on the descriptor that createFile() obtained, which saves a second open. A later call
    // finds none left, opens the file by name and empties it.
    if (created_.valid()) {
        return std::make_shared<FileWriteStream>(std::move(created_)); // new and empty
    }
    // There is no O_CREAT, so a file deleted since fails instead of appearing anew, and a link
    // under the name is refused.
    const int fd = ::openat(parent_->fd(), encoded(name_).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        fail(QStringLiteral("cannot open the file \"%1\" for writing").arg(name_), errno);
    }
    // Owned from here on, so the descriptor is closed when a check below throws.
    UniqueFd owned(fd);
    // Truncate only what has content: on ext4 any truncation makes the close
    // force the written data out to disk, which costs a third of the time of
    // writing a large file.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail(QStringLiteral("cannot open the file \"%1\" for writing").arg(name_), errno);
    }
    if (st.st_size > 0 && ::ftruncate(fd, 0) != 0) {
        fail(QStringLiteral("cannot empty the file \"%1\"").arg(name_), errno);
    }
    return std::make_shared<FileWriteStream>(std::move(owned));
}

BasicProperties StorageFile::basicProperties()
{
    struct stat st {};
    // Follows a link, as openRead() does, so the size is that of the file whose bytes would be
    // read.
    if (::fstatat(parent_->fd(), encoded(name_).constData(), &st, 0) != 0) {
        fail(QStringLiteral("cannot read the size of \"%1\"").arg(name_), errno);
    }
    return BasicProperties{static_cast<std::uint64_t>(st.st_size)};
}

QCoro::Task<std::shared_ptr<RandomAccessStream>> StorageFile::OpenReadAsync()
{
    // Opening can wait long on a network or removable file system.
    auto opening = [this] { return openRead(); };
    co_return co_await offThread(std::move(opening));
}

QCoro::Task<std::shared_ptr<FileWriteStream>> StorageFile::OpenStreamForWriteAsync()
{
    // Opens without a worker thread, like the creating calls: an unpacked entry is usually opened
    // for writing right after it is created.
    co_await turnIfDue();
    co_return openWrite();
}

QCoro::Task<BasicProperties> StorageFile::GetBasicPropertiesAsync()
{
    co_await turnIfDue();
    co_return basicProperties();
}

} // namespace storage
