// Every format's main path: list the archive a real tool made, write every
// entry, compare with the files it was made from; events while writing; and
// the cost of writing all entries in order.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "formats/memory_stream.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

// Paths are relative to the source folder and use "/". The folder list has to name the parents of
// files too, because the tools store entries for them and the test compares the complete list.
struct SourceTree {
    QMap<QString, QByteArray> files;
    QStringList folders;
};

// Covers an empty file, a nested folder, a folder with nothing in it and a non-ASCII name. A file
// added under a new folder needs that folder in the list as well.
SourceTree sourceTree()
{
    SourceTree tree;
    tree.files = {
        {QStringLiteral("a.txt"), "alpha\n"},
        {QStringLiteral("dir/b.bin"), patternData(100 * 1024, 1)},
        {QStringLiteral("dir/sub/empty.txt"), QByteArray()},
        {QString::fromUtf8("\xc3\xbcn\xc3\xaf c\xc3\xb8" "d\xc3\xa9.txt"), "unicode name\n"},
    };
    tree.folders = {QStringLiteral("dir"), QStringLiteral("dir/sub"), QStringLiteral("emptydir")};
    return tree;
}

QString writeTree(const testsupport::TempDir& temp, const SourceTree& tree)
{
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it) {
        temp.write(QStringLiteral("src/") + it.key(), it.value());
    }
    // "emptydir" comes into being only here, as no file lies in it. mkpath also succeeds for
    // folders that already exist.
    for (const QString& folder : tree.folders) {
        QDir().mkpath(temp.file(QStringLiteral("src/") + folder));
    }
    return temp.file(QStringLiteral("src"));
}

// Gives the names to pass to a tool that descends into folders by itself. "dir/b.bin", "dir/sub"
// and "dir" all reduce to "dir", which is kept once so that it is not handed over several times.
// The tree above gives a.txt, dir, the non-ASCII name and emptydir.
QStringList topLevel(const SourceTree& tree)
{
    QStringList names;
    for (const QString& path : tree.files.keys() + tree.folders) {
        const QString top = path.section(QLatin1Char('/'), 0, 0);
        if (!names.contains(top)) {
            names << top;
        }
    }
    return names;
}

// Builds the archive from the tree in `src` and returns its path.
using Builder = std::function<QString(const QString& src, const QStringList& top)>;

struct MainPathRow {
    const char* name;
    Format format;
    Builder build;
};

void PrintTo(const MainPathRow& row, std::ostream* os)
{
    *os << row.name;
}

// Returns a builder that runs the program inside the source folder with the arguments before, then
// the archive's path, then after. If after is empty, the top-level names take its place. Captures
// are copies because the builder runs long after this call's parameters are gone.
Builder tool(QString program, QStringList before, QString archive, QStringList after = {})
{
    return [=](const QString& src, const QStringList& top) {
        // The archive goes beside the source folder, not into it, so a tool told to pack "." does
        // not meet its own output.
        const QString path = src + QStringLiteral("/../") + archive;
        QStringList arguments = before;
        arguments << path << after;
        if (after.isEmpty()) {
            arguments << top;
        }
        mustRun(program, arguments, src);
        return QDir::cleanPath(path);
    };
}

class MainPathTest : public ::testing::TestWithParam<MainPathRow> {};

TEST_P(MainPathTest, ListsAndWritesEveryEntryAsMade)
{
    const testsupport::TempDir temp;
    const SourceTree tree = sourceTree();
    const QString src = writeTree(temp, tree);
    const QString path = GetParam().build(src, topLevel(tree));

    OpenedArchive opened = openFile(GetParam().format, path);
    QMap<QString, QByteArray> written;
    QStringList folders;
    for (std::size_t i = 0; i < opened.archive->entries().size(); ++i) {
        const formats::Entry& entry = opened.archive->entries()[i];
        EXPECT_EQ(entry.index, i);
        EXPECT_FALSE(entry.isEncrypted) << entry.key.toStdString();
        // Tools spell the same path in different ways, so keys are brought to one form before they
        // are compared with the tree.
        const QString key = plainKey(entry.key);
        if (entry.isDirectory) {
            // An archive made of "." can list the top folder itself. Its key comes out empty and
            // has no counterpart in the tree, so it is not collected.
            if (!key.isEmpty()) {
                folders << key;
            }
            EXPECT_THROW(writeToBytes(*opened.archive, entry), formats::Error);
            continue;
        }
        // insert() would silently replace the earlier value, so a file listed twice has to be
        // caught before it.
        EXPECT_FALSE(written.contains(key)) << "listed twice: " << key.toStdString();
        written.insert(key, writeToBytes(*opened.archive, entry));
        EXPECT_EQ(entry.size, written[key].size()) << key.toStdString();
    }
    // Both maps are sorted by key, so the order in the archive plays no part. This check must stay
    // beside the content loop: value() gives an empty array for a missing key, which would pass
    // for the empty file.
    EXPECT_EQ(written.keys(), tree.files.keys());
    for (auto it = tree.files.cbegin(); it != tree.files.cend(); ++it) {
        EXPECT_TRUE(written.value(it.key()) == it.value()) << "content of " << it.key().toStdString();
    }
    // Tools store folders in different orders, so both lists are sorted first.
    folders.sort();
    QStringList expectedFolders = tree.folders;
    expectedFolders.sort();
    EXPECT_EQ(folders, expectedFolders);

    // The list is the same when asked again, and entries can be written again
    // in any order.
    EXPECT_EQ(&opened.archive->entries(), &opened.archive->entries());
    const auto& entries = opened.archive->entries();
    // Going backwards asks each time for an entry stored before the last one written, so the
    // archive cannot get by with reading on from where it stands.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (!it->isDirectory) {
            EXPECT_TRUE(writeToBytes(*opened.archive, *it) == tree.files.value(plainKey(it->key)));
        }
    }
}


INSTANTIATE_TEST_SUITE_P(
    Formats, MainPathTest,
    ::testing::Values(
        MainPathRow{"ZipByInfoZip", Format::Zip, tool("zip", {"-q", "-r"}, "x.zip")},
        MainPathRow{"ZipBy7zz", Format::Zip, tool("7zz", {"a", "-bd", "-tzip"}, "x.zip")},
        MainPathRow{"SevenZipSolid", Format::SevenZip, tool("7zz", {"a", "-bd"}, "x.7z")},
        MainPathRow{"SevenZipNotSolid", Format::SevenZip, tool("7zz", {"a", "-bd", "-ms=off"}, "x.7z")},
        MainPathRow{"TarByGnuTarOfDot", Format::Tar, tool("tar", {"cf"}, "x.tar", {"."})},
        MainPathRow{"TarByBsdtarPax", Format::Tar, tool("bsdtar", {"--format", "pax", "-cf"}, "x.tar")},
        MainPathRow{"TarByBsdtarUstar", Format::Tar, tool("bsdtar", {"--format", "ustar", "-cf"}, "x.tar")}),
    [](const auto& info) { return std::string(info.param.name); });

// A large-ish entry streamed in blocks: begin once, running counts that grow
// and end at the size, content intact.
struct LargeEntryRow {
    const char* name;
    Format format;
    // The rows use lambdas without captures, which convert to this plain function pointer. The
    // first string returned is the program, the rest its arguments.
    QStringList (*command)(const QString& archive);
    // Must be the file the command really creates. gzip picks its output name itself, so that row
    // ignores the path it is given and relies on "big.bin.gz" matching.
    const char* archiveName;
};

void PrintTo(const LargeEntryRow& row, std::ostream* os)
{
    *os << row.name;
}

class LargeEntryTest : public ::testing::TestWithParam<LargeEntryRow> {};

TEST_P(LargeEntryTest, StreamsInBlocksWithRunningCounts)
{
    const testsupport::TempDir temp;
    // 3145851 bytes. The odd 123 at the end make the last block a partial one for any block size
    // that is a power of two.
    const QByteArray content = patternData(3 * 1024 * 1024 + 123, 7);
    temp.write(QStringLiteral("big.bin"), content);
    const QString archive = temp.file(QString::fromLatin1(GetParam().archiveName));
    QStringList command = GetParam().command(archive);
    const QString program = command.takeFirst();
    mustRun(program, command, temp.path());

    OpenedArchive opened = openFile(GetParam().format, archive, {std::nullopt, QStringLiteral("big.bin.gz")});
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    const formats::Entry& entry = opened.archive->entries().front();
    EXPECT_EQ(entry.key, QStringLiteral("big.bin"));

    int begins = 0;
    std::vector<std::int64_t> counts;
    // No count may have arrived when the entry begins, so a listener can reset its progress here
    // without losing bytes.
    opened.archive->onEntryBegins = [&](const formats::Entry& begun) {
        EXPECT_EQ(begun.key, entry.key);
        EXPECT_TRUE(counts.empty()) << "begin raised after bytes";
        ++begins;
    };
    opened.archive->onBytesRead = [&](std::int64_t bytes) { counts.push_back(bytes); };
    const QByteArray written = writeToBytes(*opened.archive, entry);

    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(written == content);
    // A single count would mean that the whole entry came in one step. Sorted order and no equal
    // neighbours together mean that the counts strictly grow, and the last must be 3145851.
    ASSERT_GT(counts.size(), 1u) << "written in one piece";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end()) << "a count repeats";
    EXPECT_EQ(counts.back(), content.size());
    // A gzip header holds no uncompressed length, so the listed size is not checked for that
    // format.
    if (GetParam().format != Format::GZip) {
        EXPECT_EQ(entry.size, content.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LargeEntryTest,
    ::testing::Values(
        LargeEntryRow{"Zip", Format::Zip, [](const QString& a) { return QStringList{"zip", "-q", a, "big.bin"}; },
                      "x.zip"},
        LargeEntryRow{"SevenZip", Format::SevenZip,
                      [](const QString& a) { return QStringList{"7zz", "a", "-bd", a, "big.bin"}; }, "x.7z"},
        LargeEntryRow{"Tar", Format::Tar, [](const QString& a) { return QStringList{"tar", "cf", a, "big.bin"}; },
                      "x.tar"},
        LargeEntryRow{"GZip", Format::GZip, [](const QString&) { return QStringList{"gzip", "-k", "big.bin"}; },
                      "big.bin.gz"}),
    [](const auto& info) { return std::string(info.param.name); });

// Counts what the archive layer reads, to tell one pass from a pass per entry.
class CountingInputStream final : public storage::InputStream {
public:
    explicit CountingInputStream(QByteArray data) : inner_(std::move(data)) {}
    std::size_t read(void* buffer, std::size_t size) override
    {
        // Counts what was delivered, not what was asked for, as a read may come up short at the
        // end. Bytes read again after a seek count again, which is what reveals repeated passes.
        const std::size_t n = inner_.read(buffer, size);
        bytesRead += n;
        return n;
    }
    std::uint64_t position() const override { return inner_.position(); }
    void seek(std::uint64_t position) override { inner_.seek(position); }
    std::uint64_t size() const override { return inner_.size(); }

    std::uint64_t bytesRead = 0;

private:
    formats::MemoryInputStream inner_;
};

struct InOrderRow {
    const char* name;
    Format format;
    QStringList command;
    const char* archiveName;
};

void PrintTo(const InOrderRow& row, std::ostream* os)
{
    *os << row.name;
}

class InOrderWritesTest : public ::testing::TestWithParam<InOrderRow> {};

// Writes 200 entries in listed order through one archive object and limits the bytes read to under
// six times the archive. Starting over for each entry would read half the archive on average,
// about 100 times its size in all.
TEST_P(InOrderWritesTest, ReadTheArchiveAboutOnceMore)
{
    const testsupport::TempDir temp;
    constexpr int kEntries = 200;
    for (int i = 0; i < kEntries; ++i) {
        // Three digits with leading zeros, as in f007.bin, make name order equal number order.
        // Each file has its own seed, so the contents are not plain copies of one another.
        temp.write(QStringLiteral("in/f%1.bin").arg(i, 3, 10, QLatin1Char('0')), patternData(8 * 1024, 100 + i));
    }
    const QString archive = temp.file(QString::fromLatin1(GetParam().archiveName));
    mustRun(GetParam().command.front(), GetParam().command.mid(1) << archive << QStringLiteral("in"), temp.path());

    // Declared before the archive that reads from it, so it is destroyed after that archive.
    CountingInputStream stream(fileBytes(archive));
    auto opened = formats::open(GetParam().format, stream);
    std::size_t files = 0;
    for (const formats::Entry& entry : opened->entries()) {
        if (!entry.isDirectory) {
            formats::MemoryOutputStream out;
            opened->writeEntry(entry, out);
            // Checks the length alone, 8192 bytes, as this test is about the cost of reading.
            EXPECT_EQ(out.length(), 8u * 1024u);
            ++files;
        }
    }
    EXPECT_EQ(files, static_cast<std::size_t>(kEntries));
    // One listing pass and one writing pass, plus what read-ahead adds; a
    // reopened pass per entry reads tens of times the archive.
    EXPECT_LT(stream.bytesRead, 6 * stream.size()) << "archive " << stream.size() << " bytes";
}

// GZip has no row because it holds a single entry, which leaves no order to test. The 7z row
// matters most: files packed together can be reached only by unpacking those before them.
INSTANTIATE_TEST_SUITE_P(
    Formats, InOrderWritesTest,
    ::testing::Values(InOrderRow{"Zip", Format::Zip, {"zip", "-q", "-r"}, "x.zip"},
                      InOrderRow{"SevenZipSolid", Format::SevenZip, {"7zz", "a", "-bd"}, "x.7z"},
                      InOrderRow{"Tar", Format::Tar, {"tar", "cf"}, "x.tar"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
