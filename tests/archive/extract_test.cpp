// One archive into its root folder: progress, keys, skipped and failed entries.

#include "engine_fixture.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

using enginetest::EngineTest;
using testsupport::ArchiveEntrySpec;
using testsupport::readAll;

class Extract : public EngineTest {};

TEST_F(Extract, TheBarShowsTheShareOfEntriesVisited)
{
    std::vector<ArchiveEntrySpec> seven;
    for (int i = 1; i <= 7; ++i) {
        seven.push_back({QStringLiteral("f%1.txt").arg(i), "x"});
    }
    // The share is cut to a whole percent and shown in thousandths: two of seven is 28.57 percent,
    // so 28 and then 280. Only the last entry reaches 1000.
    EXPECT_EQ(unpack({archive("tar", "seven.tar", seven)}).barValues, QList<int>({140, 280, 420, 570, 710, 850, 1000}));
    // The folder entry counts as visited too, so the first step is one of three, 330, before any
    // file is written.
    const std::vector<ArchiveEntrySpec> three = {{"d", "", "dir"}, {"d/a", "1"}, {"d/b", "2"}};
    EXPECT_EQ(unpack({archive("tar", "three.tar", three)}).barValues, QList<int>({330, 660, 1000}));
}

TEST_F(Extract, AZipEntryMovesTheBarByItsBytes)
{
    const auto out = unpack({archive("zip", "z.zip", {{"big.bin", QString(300000, QLatin1Char('q'))}})});
    EXPECT_TRUE(out.result);
    // How many steps the bytes take is left open; only the final value is fixed.
    ASSERT_FALSE(out.barValues.isEmpty());
    EXPECT_EQ(out.barValues.last(), 1000);
}

TEST_F(Extract, EmptyArchivesAndDirectoryOnlyArchivesMakeJustTheRootFolder)
{
    // A ZIP without entries is just its end record: a four-byte signature and 18 zero bytes for
    // the counts, sizes, offsets and comment length.
    const QString empty = src.write("empty.zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const auto none = unpack({empty});
    EXPECT_TRUE(none.result);
    EXPECT_TRUE(none.barValues.isEmpty());
    EXPECT_TRUE(QDir(dest.file("empty")).exists());

    const auto dirs = unpack({archive("tar", "dirs.tar", {{"x", "", "dir"}, {"x/y", "", "dir"}})});
    EXPECT_TRUE(dirs.result);
    EXPECT_EQ(dirs.barValues.last(), 1000);
    // The folder entries fill the bar but create nothing, so x and x/y must be absent from the
    // root folder.
    EXPECT_TRUE(QDir(dest.file("dirs")).isEmpty());
}

struct KeyCase {
    const char* format;
    const char* key;
    bool ok;
    const char* written; // relative to the root folder "k"; "" when nothing
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.format << " key \"" << c.key << "\"";
}

// EngineTest already brings in testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class EntryKeys : public EngineTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EntryKeys, NameFoldersAndFilesAndNeverLeaveTheRootFolder)
{
    const KeyCase& c = GetParam();
    const QString path = archive(c.format, QStringLiteral("k.") + c.format, {{QString::fromUtf8(c.key), "data"}});
    const auto out = unpack({path});
    EXPECT_EQ(out.result, c.ok);
    // An empty written text stands for no file at all, so it becomes an empty list and not a list
    // holding "k/".
    const QStringList expected = *c.written ? QStringList{QStringLiteral("k/") + c.written} : QStringList{};
    EXPECT_EQ(written(), expected);
    // The source folder must still hold the archive alone, which shows that no key put a file
    // beside it.
    EXPECT_EQ(testsupport::listFiles(src.path()), QStringList({QStringLiteral("k.") + c.format}));
}

// Backslashes count as separators, so docs\img\p.png lands in two folders. A leading "./" is
// dropped, as is the slash of /lead.txt, but /etc/x is refused. Any ".." part fails the key, even
// in a/./b/.. where it would stay inside the root, and so does the empty part in a//b. The index
// in each test name keeps the repeated formats apart.
INSTANTIATE_TEST_SUITE_P(Table, EntryKeys,
    ::testing::Values(
        KeyCase{"zip", "a.txt", true, "a.txt"},
        KeyCase{"zip", "docs/img/p.png", true, "docs/img/p.png"},
        KeyCase{"zip", "docs\\img\\p.png", true, "docs/img/p.png"},
        KeyCase{"zip", "docs\\img/p.png", true, "docs/img/p.png"},
        KeyCase{"tar", "./x/y.txt", true, "x/y.txt"},
        KeyCase{"zip", "/lead.txt", true, "lead.txt"},
        KeyCase{"zip", "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt", true, "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt"},
        KeyCase{"zip", "../evil.txt", false, ""},
        KeyCase{"tar", "../evil.txt", false, ""},
        KeyCase{"zip", "/etc/x", false, ""},
        KeyCase{"zip", "a/../../x", false, ""},
        KeyCase{"zip", "..\\..\\x", false, ""},
        KeyCase{"zip", "a//b", false, ""},
        KeyCase{"tar", "a/./b/..", false, ""}),
    [](const auto& info) { return std::to_string(info.index) + "_" + info.param.format; });

TEST_F(Extract, ALaterEntryOfTheSamePathReplacesTheFileAndBothGetRows)
{
    // Rows follow entries and not files, so one path is listed twice while the disk holds the
    // later content.
    const auto out = unpack({archive("tar", "dup.tar", {{"same.txt", "first"}, {"same.txt", "second"}})});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.rows, QStringList({"dup/same.txt", "dup/same.txt"}));
    EXPECT_EQ(readAll(dest.file("dup/same.txt")), "second");
}

TEST_F(Extract, AFileAndAFolderOfTheSameNameCannotBothBeWritten)
{
    // Both orders fail: a file "a" cannot hold a/b, and a folder "a" cannot be replaced by a file.
    // What was written first stays.
    EXPECT_FALSE(unpack({archive("tar", "fa.tar", {{"a", "file"}, {"a/b", "below"}})}).result);
    EXPECT_FALSE(unpack({archive("tar", "af.tar", {{"a/b", "below"}, {"a", "file"}})}).result);
    EXPECT_EQ(readAll(dest.file("fa/a")), "file");
}

TEST_F(Extract, LinkEntriesNeverReachOutsideTheRootFolder)
{
    testsupport::TempDir outside;
    const QString target = outside.write("secret.txt", "outside");
    // The order matters: if "esc" were created as a link, the next entry would be written through
    // it into the outside folder. "abs" tries the same with a link straight to a file.
    const auto out = unpack({archive("tar", "links.tar",
                                     {{"esc", "", "symlink", outside.path()},
                                      {"esc/pwned.txt", "written through a link"},
                                      {"abs", "", "symlink", target}})});
    EXPECT_FALSE(out.result);
    EXPECT_EQ(testsupport::listFiles(outside.path()), QStringList({"secret.txt"}));
    EXPECT_EQ(readAll(target), "outside");
    for (const QString& file : written()) {
        EXPECT_FALSE(QFileInfo(dest.file(file)).isSymLink()) << file.toStdString();
    }
}

TEST_F(Extract, AHardLinkToAnEarlierEntryGetsItsContentAndNoOtherFile)
{
    const auto inside = unpack({archive("tar", "hard.tar", {{"orig.txt", "shared"}, {"copy.txt", "", "hardlink", "orig.txt"}})});
    EXPECT_TRUE(inside.result);
    EXPECT_EQ(readAll(dest.file("hard/copy.txt")), "shared");

    // The link target is an absolute path outside the root folder, so the entry fails and none of
    // that file's content may appear under its name.
    const auto outsideLink = unpack({archive("tar", "hard2.tar", {{"pw.txt", "", "hardlink", "/etc/passwd"}})});
    EXPECT_FALSE(outsideLink.result);
    EXPECT_TRUE(readAll(dest.file("hard2/pw.txt")).isEmpty());
}

TEST_F(Extract, SpecialFilesNeverBecomeNodes)
{
    // The result is not checked, since skipping the entry and writing a plain file are both
    // accepted. A real pipe would make a later reader block on opening it.
    unpack({archive("tar", "fifo.tar", {{"pipe", "", "fifo"}, {"after.txt", "ok"}})});
    const QFileInfo pipe(dest.file("fifo/pipe"));
    EXPECT_TRUE(!pipe.exists() || pipe.isFile());
}

TEST_F(Extract, EncryptedSevenZipEntriesAreSkippedAndTheArchiveFailsAfterTheRest)
{
    src.write("in/plain.txt", "plain");
    src.write("in/secret.txt", "secret");
    testsupport::mustRun("7zz", {"a", "-bd", src.file("mixed.7z"), "plain.txt"}, src.file("in"));
    // A password given to 7zz applies to the files added in that run, so a second run is what puts
    // a plain and an encrypted entry into one archive.
    testsupport::mustRun("7zz", {"a", "-bd", "-ppw", src.file("mixed.7z"), "secret.txt"}, src.file("in"));
    const auto out = unpack({src.file("mixed.7z")});
    EXPECT_FALSE(out.result);
    // An absent value means that no password was asked for; an empty text, as in the ZIP tests,
    // means that one was.
    EXPECT_FALSE(out.password.has_value());
    EXPECT_EQ(written(), QStringList({"mixed/plain.txt"}));
    EXPECT_EQ(out.rows, QStringList({"mixed/plain.txt"}));

    // No password can open a 7z entry here, so none is asked for.
    testsupport::mustRun("7zz", {"a", "-bd", "-ppw", src.file("locked.7z"), "secret.txt"}, src.file("in"));
    const auto locked = unpack({src.file("locked.7z")});
    EXPECT_FALSE(locked.result);
    EXPECT_FALSE(locked.password.has_value());
    EXPECT_TRUE(QFileInfo(dest.file("locked")).isDir());
    // Both unpacks share the destination, so the list still shows the file from the first one and
    // nothing new from the locked archive.
    EXPECT_EQ(written(), QStringList({"mixed/plain.txt"}));
}

// Folder entries come first from zip -r and 7zz; the first file entry decides.
struct FolderFirstCase {
    const char* name;
    QStringList command; // run in src/in, writes ../x.zip
};

void PrintTo(const FolderFirstCase& c, std::ostream* os)
{
    *os << c.name;
}

class FolderFirst : public Extract, public ::testing::WithParamInterface<FolderFirstCase> {};

TEST_P(FolderFirst, AnEncryptedFirstFileBehindFolderEntriesAsksForThePassword)
{
    src.write("in/dir/sub/secret.txt", "secret");
    testsupport::mustRun(GetParam().command.front(), GetParam().command.mid(1), src.file("in"));
    const auto out = unpack({src.file("x.zip")});
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.password, QString(""));
    // The question comes without leaving even a root folder behind, so the retry gets the plain
    // name "x" and not a numbered one.
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    const auto right = unpack({src.file("x.zip")}, QString("pw"));
    EXPECT_TRUE(right.result);
    EXPECT_EQ(written(), QStringList({"x/dir/sub/secret.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Zippers, FolderFirst,
    ::testing::Values(FolderFirstCase{"InfoZip", {"zip", "-q", "-r", "-P", "pw", "../x.zip", "dir"}},
                      FolderFirstCase{"SevenZip", {"7zz", "a", "-bd", "-tzip", "-ppw", "../x.zip", "dir"}},
                      FolderFirstCase{"SevenZipAes",
                                      {"7zz", "a", "-bd", "-tzip", "-mem=AES256", "-ppw", "../x.zip", "dir"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Extract, WithAPasswordGivenAGZipPassesTheSizeTestWithItsRealSize)
{
    src.write("note.txt", "hello");
    // gzip replaces note.txt with note.txt.gz, and -n leaves the original name out of it, so the
    // name of the unpacked file has to come from the archive's own.
    testsupport::mustRun("gzip", {"-n", src.file("note.txt")});
    const auto out = unpack({src.file("note.txt.gz")}, QString("typed"));
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.progressText, "Extracted note.txt(5 B)");
    EXPECT_EQ(readAll(dest.file("note.txt/note.txt")), "hello");
    EXPECT_EQ(out.rows, QStringList({"note.txt/note.txt"}));

    // The password asked for by the ZIP is the empty text for the .gz after it.
    src.write("in/secret.txt", "secret data");
    testsupport::mustRun("zip", {"-q", "-P", "pw", src.file("secret.zip"), "secret.txt"}, src.file("in"));
    src.write("notes.txt", "some notes");
    testsupport::mustRun("gzip", {src.file("notes.txt")});
    // The ZIP's request for a password does not stop the batch: the .gz after it is still unpacked
    // and gets its row.
    const auto asked = unpack({src.file("secret.zip"), src.file("notes.txt.gz")});
    EXPECT_FALSE(asked.result);
    EXPECT_EQ(asked.password, QString(""));
    EXPECT_EQ(asked.rows, QStringList({"notes.txt/notes.txt"}));
    const auto both = unpack({src.file("secret.zip"), src.file("notes.txt.gz")}, QString("pw"));
    EXPECT_TRUE(both.result);
    // The first run already made the folder notes.txt, so this one gets " (2)", while the ZIP left
    // no folder and keeps its plain name.
    EXPECT_EQ(both.rows, QStringList({"secret/secret.txt", "notes.txt (2)/notes.txt"}));
}

TEST_F(Extract, AnEmptyGZipUnpacksToAnEmptyFile)
{
    src.write("empty.log", "");
    testsupport::mustRun("gzip", {src.file("empty.log")});
    const auto out = unpack({src.file("empty.log.gz")});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.rows, QStringList({"empty.log/empty.log"}));
    EXPECT_TRUE(readAll(dest.file("empty.log/empty.log")).isEmpty());
}

TEST_F(Extract, CorruptAndTruncatedArchivesFailCleanly)
{
    const QString good = archive("zip", "good.zip", {{"a.txt", QString(5000, QLatin1Char('a'))}, {"b.txt", "b"}});
    QByteArray bytes = readAll(good);
    // The first half of a ZIP lacks the directory stored at its end. The overwritten bytes 40 to
    // 47 lie past the 30-byte local header and the five-byte name, and 4096 bytes of 0x7F hold no
    // valid tar header. The replacement is made on a copy because it changes the array in place.
    for (const auto& [name, data] : std::vector<std::pair<QString, QByteArray>>{
             {"cut.zip", bytes.left(bytes.size() / 2)},
             {"flip.zip", QByteArray(bytes).replace(40, 8, "XXXXXXXX")},
             {"junk.tar", QByteArray(4096, '\x7f')}}) {
        const auto out = unpack({src.write(name, data)});
        EXPECT_FALSE(out.result) << name.toStdString();
    }
}

namespace {

// A close that reports what a network or FUSE file system reports when the
// data did not make it: the descriptor is gone, the call failed.
int closeReportingEio(int fd)
{
    ::close(fd);
    // Set after the real close, which could itself change errno. The descriptor is truly released,
    // so the faked failure leaks nothing.
    errno = EIO;
    return -1;
}

} // namespace

TEST_F(Extract, AFileWhoseCloseFailedGetsNoRowAndNoSuccessText)
{
    const QString tar = archive("tar", "c.tar", {{"a.txt", "aaa"}, {"b.txt", "bbb"}});
    // The hook is set on the class and so applies to each stream that follows; it is taken back
    // right after the unpack, before an expectation or another test can depend on it.
    storage::FileWriteStream::setCloseForTesting(&closeReportingEio);
    const auto out = unpack({tar});
    storage::FileWriteStream::setCloseForTesting(nullptr);
    EXPECT_FALSE(out.result);
    EXPECT_TRUE(out.rows.isEmpty());
    EXPECT_FALSE(out.progressText.startsWith("Extracted")) << out.progressText.toStdString();
    // b.txt is missing because the failed close of a.txt ends this archive, unlike an encrypted 7z
    // entry, which is skipped so that the rest can follow.
    EXPECT_EQ(written(), QStringList({"c/a.txt"})); // the file stays, as after any failed entry
}
