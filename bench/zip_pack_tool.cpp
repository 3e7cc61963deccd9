// Packs a folder tree into a new ZIP with our writer, files in name order,
// for timing against other tools.
//
//   zip-pack-tool [-j THREADS] [-l LEVEL] FOLDER OUT.zip

#include "formats/error.h"
#include "formats/zip/zip_writer.h"
#include "platform/storage/error.h"
#include "platform/storage/file_streams.h"
#include "platform/storage/unique_fd.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens its file at the first read and closes it at the end, so that a tree
// of many files never holds more than one descriptor.
class LazyFileStream final : public storage::InputStream {
public:
    explicit LazyFileStream(std::string path) : path_(std::move(path)) {}

    // The first call opens the file, later ones continue from the same descriptor, and the end of
    // the file closes it. size must be above 0: a read of zero bytes returns 0 and would be taken
    // for the end.
    std::size_t read(void* buffer, std::size_t size) override
    {
        // Without this flag a read after the end would find no descriptor, open the file again and
        // deliver its content a second time.
        if (finished_) {
            return 0;
        }
        if (!fd_.valid()) {
            // O_NOFOLLOW makes the open fail if the path has become a symbolic link since main
            // listed it as a regular file.
            fd_.reset(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
            if (!fd_.valid()) {
                throw storage::Error("cannot open " + path_ + ": " + std::strerror(errno));
            }
        }
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, size);
            if (n > 0) {
                position_ += std::uint64_t(n);
                return std::size_t(n);
            }
            if (n == 0) {
                finished_ = true;
                fd_.reset();
                return 0;
            }
            // A signal can interrupt the read before any byte arrives; that case goes round the
            // loop again, and other errors throw.
            if (errno != EINTR) {
                throw storage::Error("cannot read " + path_ + ": " + std::strerror(errno));
            }
        }
    }
    std::uint64_t position() const override { return position_; }
    // The stream goes forward once, so a writer that tried to rewind it would fail here.
    void seek(std::uint64_t) override { throw storage::Error("seek is not needed for packing"); }
    // Asks by path and not by descriptor, so it also works before the first read and after the
    // file has been closed.
    std::uint64_t size() const override
    {
        struct stat st {};
        if (::stat(path_.c_str(), &st) != 0) {
            throw storage::Error("cannot stat " + path_ + ": " + std::strerror(errno));
        }
        return std::uint64_t(st.st_size);
    }

private:
    std::string path_;
    storage::UniqueFd fd_;
    std::uint64_t position_ = 0;
    bool finished_ = false;
};

int usage()
{
    std::fprintf(stderr, "usage: zip-pack-tool [-j THREADS] [-l LEVEL] FOLDER OUT.zip\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    formats::ZipWriterOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-j" || arg == "-l") && i + 1 < argc) {
            const int value = std::atoi(argv[++i]);
            if (arg == "-j") {
                // Clamped before the conversion, since -1 as unsigned would become 4294967295
                // threads.
                options.threads = unsigned(std::max(0, value));
            } else {
                options.level = value;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            // An option as the last word, without its value, ends up here too. A folder whose name
            // begins with "-" has to be written as "./-name".
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return usage();
    }
    namespace fs = std::filesystem;
    const fs::path root = positional[0];
    try {
        std::vector<std::string> relative;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            // is_regular_file follows links, so links need their own test. Folders add nothing
            // themselves, which means an empty one leaves no trace in the ZIP.
            if (item.is_regular_file() && !item.is_symlink()) {
                // Names are stored relative to the root with "/" between levels: "src/a/b.txt"
                // under "src" becomes "a/b.txt".
                relative.push_back(fs::relative(item.path(), root).generic_string());
            }
        }
        // Directory iteration has no defined order; sorting makes it repeatable. The comparison is
        // bytewise, so "B" comes before "a" and "a.txt" before "a/b".
        std::sort(relative.begin(), relative.end());

        formats::ZipWriter writer(options);
        // Owns the streams, while the writer is given raw pointers. They must stay alive until
        // save has returned.
        std::vector<std::unique_ptr<LazyFileStream>> streams;
        streams.reserve(relative.size());
        for (const std::string& name : relative) {
            streams.push_back(std::make_unique<LazyFileStream>((root / name).string()));
            writer.addEntry(QFile::decodeName(QByteArray::fromStdString(name)), streams.back().get());
        }
        // Opened after the listing, so an output newly created inside FOLDER is not packed into
        // itself.
        storage::UniqueFd fd(::open(positional[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.valid()) {
            std::fprintf(stderr, "cannot create %s: %s\n", positional[1].c_str(), std::strerror(errno));
            return 1;
        }
        storage::FileWriteStream out(std::move(fd));
        writer.save(out);
        out.close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zip-pack-tool: %s\n", error.what());
        return 1;
    }
    return 0;
}
