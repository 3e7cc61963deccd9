/*
 * Exercises the storage layer against real temporary folders, mostly by preparing a state on disk
 * with plain Qt or POSIX calls and then checking what the folder, file and stream objects make of
 * it. The checks cover name rules, collision options, listings, streams, and names that are not
 * valid UTF-8. Several tests plant symbolic or hard links to a file or folder outside the test
 * folder and check that it stays untouched or unlisted. The descriptor tests go further: they
 * release or park open handles, change the disk behind them, and expect a reopen to succeed only
 * for the same object.
 */
#include "platform/storage/error.h"
#include "platform/storage/file_names.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "tests/support/run_coro.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace storage;
using testsupport::readAll;
using testsupport::run;
using testsupport::TempDir;

namespace {

// Runs the asynchronous lookup to its end, so the tests can use the folder as a plain value.
StorageFolderPtr folderAt(const QString& path)
{
    return run(StorageFolder::GetFolderFromPathAsync(path));
}

} // namespace

TEST(StorageNames, NameWithoutExtensionTakesEverythingBeforeTheLastDot)
{
    EXPECT_EQ(nameWithoutExtension("archive.part1.rar"), "archive.part1");
    EXPECT_EQ(nameWithoutExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(nameWithoutExtension("README"), "README");
    // The last dot is the first character, so nothing stands before it and the result is empty.
    // README has no dot and comes back whole.
    EXPECT_EQ(nameWithoutExtension(".profile"), "");
}

TEST(StorageNames, RefusedNamesCreateNothing)
{
    TempDir dir;
    auto folder = folderAt(dir.path());
    // The set covers the empty name, both dot entries, a relative and an absolute path, and a name
    // with an embedded NUL, which a C path call would cut short at that point.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                               QStringLiteral("/etc"), QString(QChar(u'\0')) + "x"}) {
        // OpenIfExists is the tempting case: "." and ".." do exist, and opening them would hand
        // back a folder that is not a child.
        EXPECT_THROW(folder->createFolder(bad, CreationCollisionOption::OpenIfExists), Error) << bad.toStdString();
        EXPECT_THROW(folder->createFile(bad, CreationCollisionOption::ReplaceExisting), Error) << bad.toStdString();
    }
    // Hidden entries are included, so a file created under a name starting with a dot would show
    // up too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
}

TEST(StorageFolders, UniqueNamesCountFromTwoAndPutTheNumberBeforeAFileExtension)
{
    TempDir dir;
    auto folder = folderAt(dir.path());
    // The first request finds the name free and keeps it; the next two give (2) and (3), so there
    // is never a (1).
    EXPECT_EQ(folder->createFolder("out", CreationCollisionOption::GenerateUniqueName)->Name(), "out");
    EXPECT_EQ(folder->createFolder("out", CreationCollisionOption::GenerateUniqueName)->Name(), "out (2)");
    EXPECT_EQ(folder->createFolder("out", CreationCollisionOption::GenerateUniqueName)->Name(), "out (3)");
    EXPECT_EQ(folder->createFile("Archive.zip", CreationCollisionOption::GenerateUniqueName)->Name(), "Archive.zip");
    // For a file the number goes before the extension, which keeps the type: Archive (2).zip, not
    // Archive.zip (2).
    EXPECT_EQ(folder->createFile("Archive.zip", CreationCollisionOption::GenerateUniqueName)->Name(),
              "Archive (2).zip");
}

TEST(StorageFolders, OpenIfExistsReusesAFolderButNeverFollowsALink)
{
    TempDir dir;
    TempDir outside;
    auto folder = folderAt(dir.path());
    auto first = folder->createFolder("docs", CreationCollisionOption::OpenIfExists);
    auto again = folder->createFolder("docs", CreationCollisionOption::OpenIfExists);
    EXPECT_EQ(again->Path(), first->Path());

    // The link leads to a real folder, so code that followed it would succeed and work outside the
    // test folder. The throw below shows that the link itself is examined.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(dir.file("link")).constData()), 0);
    EXPECT_THROW(folder->createFolder("link", CreationCollisionOption::OpenIfExists), Error);
    dir.write("plain", "x");
    // An existing entry of the wrong kind is an error as well; a file is not replaced by a folder.
    EXPECT_THROW(folder->createFolder("plain", CreationCollisionOption::OpenIfExists), Error);
}

TEST(StorageFiles, ReplaceExistingWritesANewFileAndCutsLinks)
{
    TempDir dir;
    TempDir outside;
    const QString victim = outside.write("victim", "keep");
    // One name is a symbolic link to the victim and the other a hard link to the same inode.
    // Truncating either in place would empty the victim, so replacing has to put a new file under
    // the name.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(dir.file("a.txt")).constData()), 0);
    ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(dir.file("b.txt")).constData()), 0);

    auto folder = folderAt(dir.path());
    for (const char* name : {"a.txt", "b.txt"}) {
        auto file = folder->createFile(name, CreationCollisionOption::ReplaceExisting);
        auto out = run(file->OpenStreamForWriteAsync());
        out->write("new", 3);
        out->flush();
        EXPECT_EQ(out->length(), 3u);
        // Closed before the file is read back by path, so the content check does not depend on
        // buffered data.
        out->close();
        EXPECT_EQ(readAll(dir.file(name)), "new");
        EXPECT_FALSE(QFileInfo(dir.file(name)).isSymLink());
    }
    EXPECT_EQ(readAll(victim), "keep");
    folder->createFolder("sub", CreationCollisionOption::OpenIfExists);
    // Replacing applies to files; a folder of that name makes the call throw.
    EXPECT_THROW(folder->createFile("sub", CreationCollisionOption::ReplaceExisting), Error);
}

TEST(StorageFiles, ReadStreamSeeksAndReportsSize)
{
    TempDir dir;
    dir.write("data.bin", "0123456789");
    auto file = run(StorageFile::GetFileFromPathAsync(dir.file("data.bin")));
    auto stream = run(file->OpenReadAsync());
    // Compares addresses: repeated calls return the same view object, not a new one each time.
    EXPECT_EQ(&stream->readView(), &stream->readView());
    char buffer[4] = {};
    EXPECT_EQ(stream->read(buffer, 4), 4u);
    EXPECT_EQ(QByteArray(buffer, 4), "0123");
    stream->seek(8);
    // Ten bytes less the offset of 8 leaves two, so a request for four gives 2, and the next read
    // at the end gives 0 rather than an error.
    EXPECT_EQ(stream->read(buffer, 4), 2u);
    EXPECT_EQ(stream->read(buffer, 4), 0u);
    EXPECT_EQ(stream->size(), 10u);
    EXPECT_EQ(run(file->GetBasicPropertiesAsync()).Size, 10u);
    // The expression spans the lookup and the open, so the test accepts the error from either
    // step.
    EXPECT_THROW(run(StorageFile::GetFileFromPathAsync(dir.file("missing")))->openRead(), Error);
}

TEST(StorageFolders, ListingsAreInNameOrderAndSkipLinkedFoldersAndSpecialFiles)
{
    TempDir dir;
    TempDir outside;
    dir.write("b.txt", "b");
    dir.write("A.txt", "a");
    dir.write("sub2/z", "z");
    dir.write("sub1/x", "x");
    const QString target = outside.write("t", "t");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(dir.file("c-link")).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(dir.file("dirlink")).constData()), 0);
    // Opening a FIFO for reading can block until a writer appears, so a listing that took it for a
    // file could hang its reader.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("fifo")).constData(), 0600), 0);

    auto folder = folderAt(dir.path());
    QStringList files;
    for (const auto& f : run(folder->GetFilesAsync())) {
        files << f->Name();
    }
    QStringList folders;
    for (const auto& f : run(folder->GetFoldersAsync())) {
        folders << f->Name();
    }
    // The link to a file is listed under its own name, while the link to a folder appears in
    // neither list, and neither does the FIFO.
    EXPECT_EQ(files, QStringList({"A.txt", "b.txt", "c-link"}));
    EXPECT_EQ(folders, QStringList({"sub1", "sub2"}));
}

#include "platform/storage/budgeted_read_stream.h"

// Spreads 40 files over five folders of eight and opens a stream on each with a budget of 8, so at
// least 32 have to give up their descriptor and get it back when read.
TEST(DescriptorBudget, StreamsBeyondTheBudgetAreParkedAndReadBackIntact)
{
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        dir.write(QStringLiteral("sub%1/f%2.txt").arg(i % 5).arg(i), QByteArray::number(i));
    }
    DescriptorBudget budget(8);
    std::vector<std::unique_ptr<BudgetedReadStream>> streams;
    auto root = folderAt(dir.path());
    for (const auto& sub : root->folders()) {
        for (const auto& file : sub->files()) {
            streams.push_back(std::make_unique<BudgetedReadStream>(file, budget));
        }
        // The streams outlive the folder's descriptor, so a parked one must be able to reopen its
        // file without the folder being held open.
        sub->releaseDescriptor();
    }
    ASSERT_EQ(streams.size(), 40u);
    EXPECT_LE(budget.openCount(), 8u);
    for (const auto& stream : streams) {
        char buffer[8] = {};
        const std::size_t n = stream->read(buffer, sizeof buffer);
        // The file's number is both its content and part of its name: f12.txt loses the f and the
        // four characters of .txt, leaving 12. A stream reopened on the wrong file would give
        // another number.
        EXPECT_EQ(QByteArray(buffer, static_cast<int>(n)), stream->file()->Name().mid(1).chopped(4).toLatin1());
        EXPECT_LE(budget.openCount(), 8u);
        // A reopen may need the folder for a moment but must not leave its descriptor held, or
        // folders would escape the budget.
        EXPECT_FALSE(stream->file()->parentFolder()->holdsDescriptor());
    }
}

TEST(DescriptorBudget, AParkedFileThatVanishedOrWasReplacedFailsClearly)
{
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    dir.write("c.txt", "c");
    // With room for one descriptor, opening b parks a, and opening c parks b.
    DescriptorBudget budget(1);
    auto folder = folderAt(dir.path());
    BudgetedReadStream a(folder->files().at(0), budget);
    BudgetedReadStream b(folder->files().at(1), budget);
    BudgetedReadStream c(folder->files().at(2), budget);
    EXPECT_TRUE(a.parked());
    QFile::remove(dir.file("a.txt"));
    // Moved away rather than deleted, so the new b.txt cannot reuse its inode.
    QFile::rename(dir.file("b.txt"), dir.file("old-b.txt"));
    dir.write("b.txt", "new b");
    char buffer[8];
    // The two failures differ: a.txt is gone, while b.txt exists but is another file. Reading "new
    // b" through the old stream would mix two files without notice.
    EXPECT_THROW(a.read(buffer, 8), Error);
    EXPECT_THROW(b.read(buffer, 8), Error);
    // c.txt was not touched, so its single byte reads whether the descriptor stayed open or was
    // reopened.
    EXPECT_EQ(c.read(buffer, 8), 1u);
}

TEST(StorageFolders, AReleasedFolderReopensOnlyWhileItIsStillTheSameFolder)
{
    TempDir dir;
    dir.write("x/one.txt", "1");
    auto root = folderAt(dir.path());
    auto x = root->createFolder("x", CreationCollisionOption::OpenIfExists);
    x->releaseDescriptor();
    // Listing reopens the released folder, which is why it has to be released again before the
    // swap.
    EXPECT_EQ(x->files().size(), 1u);
    x->releaseDescriptor();
    // The old folder lives on under another name, so the new x cannot take over its inode and pass
    // for it.
    ASSERT_TRUE(QDir().rename(dir.file("x"), dir.file("moved")));
    QDir().mkpath(dir.file("x"));
    EXPECT_THROW(x->files(), Error);
}

TEST(StorageFiles, ANewFileIsWrittenThroughItsCreateEvenWhenTheNameIsSwappedForALink)
{
    TempDir dir;
    TempDir outside;
    const QString victim = outside.write("victim", "keep");
    auto folder = folderAt(dir.path());
    // Both options lead to a newly created file, and both must write through the handle from that
    // creation instead of opening the name again.
    for (const auto option : {CreationCollisionOption::ReplaceExisting, CreationCollisionOption::GenerateUniqueName}) {
        auto file = folder->createFile("new.txt", option);
        // Whoever can write into the folder plants a hard link between the
        // create and the write.
        ASSERT_EQ(::unlink(QFile::encodeName(file->Path()).constData()), 0);
        ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(file->Path()).constData()), 0);
        auto out = run(file->OpenStreamForWriteAsync());
        out->write("planted", 7);
        out->close();
        EXPECT_EQ(readAll(victim), "keep");
        // Drops the planted link so that the next round finds new.txt free.
        ASSERT_EQ(::unlink(QFile::encodeName(file->Path()).constData()), 0);
    }
}

// A name's text keeps every byte of the name, whatever they are.
TEST(FileNames, TextAndBytesRoundTripEveryName)
{
    const QByteArray names[] = {"plain.txt", "caf\xc3\xa9.txt", "caf\xe9.txt", "\xff\xfe", "d\xc3\xa9\xffj\xc3\xa0",
                                "\xed\xa0\x80 surrogate bytes", "\xc0\xaf overlong", "\xf0\x9f\x98\x80 emoji \xf0\x9f"};
    for (const QByteArray& bytes : names) {
        const QString text = storage::fileNameText(bytes);
        EXPECT_TRUE(storage::fileNameBytes(text) == bytes) << bytes.toHex().constData();
        // A name holds raw bytes exactly when Qt's own decoding and encoding does not give the
        // same bytes back.
        EXPECT_EQ(storage::holdsRawBytes(text), QString::fromUtf8(bytes).toUtf8() != bytes) << bytes.toHex().constData();
    }
    EXPECT_EQ(storage::fileNameText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    // A byte that is not valid UTF-8 becomes one lone low surrogate, 0xDC00 plus the byte: 0xE9
    // gives 0xDCE9. Valid UTF-8 never decodes to a lone surrogate, so the two cannot be confused.
    EXPECT_EQ(storage::fileNameText("caf\xe9"), QStringLiteral("caf") + QChar(0xDCE9));
}

TEST(FileNames, AFolderListsAndOpensANameThatIsNotUtf8)
{
    const testsupport::TempDir dir;
    const QString name = storage::fileNameText("caf\xe9.txt");
    auto folder = storage::StorageFolder::fromPath(dir.path());
    auto created = folder->createFile(name, storage::CreationCollisionOption::FailIfExists);
    auto out = created->openWrite();
    out->write("latin", 5);
    out->close();
    const auto files = folder->files();
    ASSERT_EQ(files.size(), 1u);
    // The listing reads the raw name from disk, so equality shows that the byte survived the way
    // out and back.
    EXPECT_EQ(files.front()->Name(), name);
    EXPECT_EQ(files.front()->basicProperties().Size, 5u);
}
