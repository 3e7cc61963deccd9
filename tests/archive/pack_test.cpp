// Packing files or a folder into a new ZIP, checked with other tools.

#include "engine_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

using enginetest::EngineTest;

namespace {

// Names, flags and contents of a ZIP as python3's zipfile reads it.
struct ZipListing {
    // In the order the archive lists them, duplicates included, so comparing this list also checks
    // the packing order.
    QStringList names;
    // True for a ZIP with no entries too, since Python's all() is true for an empty sequence; the
    // same goes for allDeflated.
    bool allUtf8 = false;
    bool allDeflated = false;
    // Keyed by name, so two entries of one name would leave a single content here.
    QMap<QString, QByteArray> contents;
};

ZipListing listZip(const QString& path)
{
    // JSON can't carry raw bytes, so the contents cross as base64 and are decoded again below.
    // Reading each entry also makes zipfile check its CRC.
    static const char* script = R"(
import base64, json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
infos = z.infolist()
print(json.dumps({"names": [i.filename for i in infos],
                  "utf8": all(i.flag_bits & 0x800 for i in infos),
                  "deflated": all(i.compress_type == 8 for i in infos),
                  "contents": {i.filename: base64.b64encode(z.read(i)).decode() for i in infos}}))
)";
    const QByteArray out = testsupport::mustRun("python3", {"-c", script, path});
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    ZipListing listing;
    for (const auto& n : o.value("names").toArray()) {
        listing.names << n.toString();
    }
    listing.allUtf8 = o.value("utf8").toBool();
    listing.allDeflated = o.value("deflated").toBool();
    const QJsonObject contents = o.value("contents").toObject();
    for (auto it = contents.begin(); it != contents.end(); ++it) {
        listing.contents.insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    }
    return listing;
}

} // namespace

// Each test packs from src into dest and then reads the new ZIP with tools that share no code with
// the engine. The helpers wrap the fixture's run for the two packing operations.
class Pack : public EngineTest {
protected:
    enginetest::Outcome packFiles(const QStringList& files, bool cancelled = false)
    {
        return run(Op::PackFiles, files, std::nullopt, cancelled);
    }
    enginetest::Outcome packFolder(const QString& folder) { return run(Op::PackFolder, {folder}); }

    // Two more readers beside Python's zipfile, since one tool may accept what another rejects.
    // Both test the data of the entries, not just the listing.
    void expectValidZip(const QString& relative)
    {
        const QString path = dest.file(relative);
        testsupport::mustRun("unzip", {"-tq", path});
        testsupport::mustRun("7zz", {"t", "-bd", path});
    }
};

// The files to pack, in the order given, and the ZIP name expected for them.
struct NameCase {
    QStringList files;
    const char* zip;
};

class PackNames : public Pack, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PackNames, TheZipIsNamedAfterASingleFileElseArchive)
{
    QStringList paths;
    for (const QString& name : GetParam().files) {
        // Each file holds its own name as content.
        paths << src.write(name, name.toUtf8());
    }
    const auto out = packFiles(paths);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(written(), QStringList{GetParam().zip});
    EXPECT_EQ(out.rows, QStringList{GetParam().zip});
    // The ZIP lies directly in the destination, so the folder shown is the destination itself,
    // unlike unpacking, where an archive gets a root folder.
    EXPECT_EQ(out.resultFolder, ".");
    EXPECT_EQ(out.resultsFolder, ".");
    const ZipListing zip = listZip(dest.file(GetParam().zip));
    // The chosen order is kept and not sorted: the last case gives b.txt before a.txt.
    EXPECT_EQ(zip.names, GetParam().files);
    EXPECT_TRUE(zip.allUtf8);
    EXPECT_TRUE(zip.allDeflated);
    expectValidZip(GetParam().zip);
}

// A single file loses only its last suffix, so archive.tar.gz becomes archive.tar.zip. Nothing
// stands before the dot of .profile, so it falls back to Archive.zip, as does a list of several
// files.
INSTANTIATE_TEST_SUITE_P(Table, PackNames,
                         ::testing::Values(NameCase{{"report.pdf"}, "report.zip"},
                                           NameCase{{"archive.tar.gz"}, "archive.tar.zip"},
                                           NameCase{{".profile"}, "Archive.zip"},
                                           NameCase{{"b.txt", "a.txt", "\xc3\xa9t\xc3\xa9.txt"}, "Archive.zip"}));

TEST_F(Pack, ATakenNameGetsAFreeVariantAndTheOldFileStays)
{
    dest.write("Archive.zip", "keep me");
    const auto out = packFiles({src.write("a.txt", "a"), src.write("b.txt", "b")});
    EXPECT_TRUE(out.result);
    // The free variant is listed first because a space sorts before a dot.
    EXPECT_EQ(written(), QStringList({"Archive (2).zip", "Archive.zip"}));
    EXPECT_EQ(testsupport::readAll(dest.file("Archive.zip")), "keep me");
}

TEST_F(Pack, TheSameNameTwiceRefusesTheListAndWritesNothing)
{
    const auto out = packFiles({src.write("one/report.txt", "1"), src.write("two/report.txt", "2")});
    EXPECT_FALSE(out.result);
    // The whole list is refused, so there is no ZIP with just the first report.txt either.
    EXPECT_TRUE(written().isEmpty());
    EXPECT_TRUE(out.rows.isEmpty());
}

TEST_F(Pack, NamesThatDifferOnlyInCaseAreTwoFilesAndBothArePacked)
{
    const auto files = packFiles({src.write("one/Report.txt", "1"), src.write("two/report.TXT", "2")});
    EXPECT_TRUE(files.result);
    EXPECT_EQ(listZip(dest.file("Archive.zip")).names, QStringList({"Report.txt", "report.TXT"}));

    src.write("docs/html/Index.html", "upper");
    src.write("docs/html/index.html", "lower");
    // Comes after the pair, so it shows that packing goes on once two names differing only in case
    // have been met.
    src.write("docs/html/z.html", "after");
    const auto folder = packFolder(src.file("docs"));
    EXPECT_TRUE(folder.result);
    const ZipListing zip = listZip(dest.file("docs.zip"));
    EXPECT_EQ(zip.names, QStringList({"html/Index.html", "html/index.html", "html/z.html"}));
    // The two entries must not swap contents, which the names alone would not show.
    EXPECT_EQ(zip.contents.value("html/index.html"), "lower");
}

TEST_F(Pack, ACancelBeforeTheFirstFileIsOpenedWritesNothing)
{
    const auto out = packFiles({src.write("a.txt", "a"), src.write("b.txt", "b")}, true);
    EXPECT_FALSE(out.result);
    EXPECT_TRUE(out.cancelOn);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(Pack, NothingToPackTouchesNothing)
{
    EXPECT_FALSE(packFiles({}).result);
    testsupport::TempDir holder;
    Compress::Packer packer;
    // No destination is set on this Packer, so a null folder has to end in false without one.
    EXPECT_FALSE(testsupport::run(packer.packFolder(nullptr)));
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}

TEST_F(Pack, AFolderIsPackedDepthFirstWithSubFoldersBeforeFiles)
{
    src.write("photos.2019/a.txt", "a");
    src.write("photos.2019/sub1/x.txt", "x");
    src.write("photos.2019/sub1/deep/y.txt", "y");
    src.write("photos.2019/sub2/z.txt", "z");
    // Folders that hold no files leave no trace in the ZIP: neither empty nor inner appears in the
    // names below.
    QDir().mkpath(src.file("photos.2019/empty/inner"));
    const auto out = packFolder(src.file("photos.2019"));
    ASSERT_TRUE(out.result);
    // A folder's name is cut at its last dot just like a file's, so photos.2019 gives photos.zip.
    EXPECT_EQ(out.rows, QStringList({"photos.zip"}));
    EXPECT_EQ(out.progressText, "Packing photos.zip");
    const ZipListing zip = listZip(dest.file("photos.zip"));
    EXPECT_EQ(zip.names, QStringList({"sub1/deep/y.txt", "sub1/x.txt", "sub2/z.txt", "a.txt"}));
    EXPECT_EQ(zip.contents.value("sub1/deep/y.txt"), "y");
    expectValidZip("photos.zip");
}

TEST_F(Pack, AFolderNamedLikeAHiddenFileGivesADotZip)
{
    src.write(".config/settings.ini", "x=1");
    EXPECT_TRUE(packFolder(src.file(".config")).result);
    // Cutting .config at its last dot leaves nothing, and a folder has no fallback to Archive as a
    // single hidden file has.
    EXPECT_EQ(written(), QStringList({".zip"}));
}

TEST_F(Pack, AnEmptyFolderGivesAZipWithNoEntries)
{
    QDir().mkpath(src.file("nothing/empty"));
    const auto out = packFolder(src.file("nothing"));
    // Having no entries is a success here and gives a real ZIP with a row, unlike an empty file
    // list, which gives false.
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.rows, QStringList({"nothing.zip"}));
    EXPECT_TRUE(listZip(dest.file("nothing.zip")).names.isEmpty());
}

TEST_F(Pack, TheNewZipNeverHoldsItselfWhenTheDestinationIsInsideTheFolder)
{
    src.write("tree/file.txt", "f");
    QDir().mkpath(src.file("tree/out"));
    // The Packer is set up by hand because the destination must lie inside src, not in the
    // fixture's dest.
    ui::TextBlock text;
    auto results = std::make_shared<Compress::fileItem>();
    // The results item starts with an empty list of its own.
    results->setItems(std::make_shared<Compress::fileItem::ItemList>());
    Compress::Packer packer;
    packer._destinationFolder = storage::StorageFolder::fromPath(src.file("tree/out"));
    packer.resultsItem = results;
    packer.progressLabel = &text;
    ASSERT_TRUE(testsupport::run(packer.packFolder(storage::StorageFolder::fromPath(src.file("tree")))));
    // The ZIP is created in tree/out, a folder that is itself part of what is packed.
    EXPECT_EQ(listZip(src.file("tree/out/tree.zip")).names, QStringList({"file.txt"}));
}

TEST_F(Pack, AFolderWhoseEntryIsRefusedLeavesOutItsLaterFilesButIsStillWritten)
{
    // Below A a chain of long folder names makes the key of "b..." one byte
    // longer than a ZIP name can be, so the writer refuses it and the deep
    // folder's call ends there, leaving out "c" after it.
    src.write("root/A/y.txt", "3");
    // These lie outside the refused branch and must still be packed after it.
    src.write("root/B/b.txt", "b");
    src.write("root/top.txt", "t");
    // The key of "b..." is "A/" with 2 bytes, 255 levels of 255 + 1 bytes, and 254 more: 2 + 65280
    // + 254 = 65536, where a ZIP name holds at most 65535. The key of "c" would fit, so its
    // absence comes from the ended call. The full path is too long for a system call, so each
    // level is made relative to the open folder above it.
    static const char* script = R"(
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
for _ in range(255):
    os.mkdir("d" * 255, dir_fd=fd)
    inner = os.open("d" * 255, os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = inner
for name in ("b" * 254, "c"):
    out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
    os.write(out, b"deep")
    os.close(out)
)";
    testsupport::mustRun("python3", {"-c", script, src.file("root/A")});
    const auto out = packFolder(src.file("root"));
    // QDir cannot remove a tree deeper than a path may be long.
    testsupport::mustRun("rm", {"-rf", src.file("root/A")});
    // The result is false, yet the ZIP is kept, with its row and its folder.
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.rows, QStringList({"root.zip"}));
    EXPECT_EQ(out.resultFolder, ".");
    // Only the deepest folder's call ends early. A/y.txt belongs to a caller further up and is
    // still packed after the failure below it.
    EXPECT_EQ(listZip(dest.file("root.zip")).names, QStringList({"A/y.txt", "B/b.txt", "top.txt"}));
}

TEST_F(Pack, LinksToFilesArePackedAsTheirContentAndLinkedFoldersAreNotEntered)
{
    testsupport::TempDir outside;
    const QString target = outside.write("target.txt", "linked content");
    outside.write("deep/secret.txt", "s");
    src.write("tree/real.txt", "r");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(src.file("tree/link.txt")).constData()), 0);
    // Points to a folder outside the tree. Were it entered, deep/secret.txt and target.txt would
    // appear below loop in the ZIP.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(src.file("tree/loop")).constData()), 0);
    ASSERT_TRUE(packFolder(src.file("tree")).result);
    const ZipListing zip = listZip(dest.file("tree.zip"));
    EXPECT_EQ(zip.names, QStringList({"link.txt", "real.txt"}));
    EXPECT_EQ(zip.contents.value("link.txt"), "linked content");
}

TEST_F(Pack, MoreFilesThanTheProcessMayOpenAtOnceStillPack)
{
    // Three times the limit set below, so holding every source open at once would fail.
    constexpr int kFiles = 600;
    for (int i = 0; i < kFiles; ++i) {
        src.write(QStringLiteral("many/d%1/f%2.txt").arg(i % 30).arg(i), QByteArray::number(i));
    }
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, since an ordinary process may raise that again up to the
    // hard limit. It applies to the whole process, so it is put back before the first assertion
    // that could leave the test.
    low.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const auto out = packFolder(src.file("many"));
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(out.result);
    const ZipListing zip = listZip(dest.file("many.zip"));
    EXPECT_EQ(zip.names.size(), kFiles);
    // File 37 went into folder 37 % 30 = 7.
    EXPECT_EQ(zip.contents.value("d7/f37.txt"), "37");
}

TEST_F(Pack, OurOwnEngineUnpacksWhatItPacked)
{
    src.write("round/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt", QByteArray(100000, 'j'));
    src.write("round/empty.txt", "");
    ASSERT_TRUE(packFolder(src.file("round")).result);
    const QString zip = dest.file("round.zip");
    testsupport::TempDir again;
    // Moved out of dest under another name, so unpacking makes the root round-copy and dest holds
    // nothing but the engine's output.
    QFile::rename(zip, src.file("round-copy.zip"));
    const auto out = unpack({src.file("round-copy.zip")});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(testsupport::readAll(dest.file("round-copy/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac.txt")), QByteArray(100000, 'j'));
}

TEST_F(Pack, ACancelQueuedWhileTheFilesAreOpenedIsSeenAfterTheFileBeingOpened)
{
    const QStringList paths = {src.write("a.txt", "a"), src.write("b.txt", "b"), src.write("c.txt", "c")};
    std::vector<std::shared_ptr<storage::StorageFile>> files;
    for (const QString& path : paths) {
        files.push_back(storage::StorageFile::fromPath(path));
    }
    Compress::Packer packer;
    packer._destinationFolder = storage::StorageFolder::fromPath(dest.path());
    // The page's cancel button, pressed while the engine waits on the first open.
    QMetaObject::invokeMethod(qApp, [&packer] { packer.cancelOn = true; }, Qt::QueuedConnection);
    // The queued call runs only when the event loop turns, so cancelOn is still false when
    // packFiles starts. The cancel can be seen only if the engine lets the loop run while it opens
    // the files and then looks at the flag again.
    EXPECT_FALSE(testsupport::run(packer.packFiles(files)));
    EXPECT_TRUE(packer.cancelOn);
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(Pack, FolderPackingLetsThePageRunAndShowsItsTextBeforeTheSave)
{
    for (int i = 0; i < 20; ++i) {
        src.write(QStringLiteral("tree/s%1/f.txt").arg(i), "x");
    }
    ui::TextBlock text;
    QStringList seen; // the progress text at each turn of the event loop
    QTimer turns;
    // A zero interval fires on each pass of the event loop, so seen gets an entry whenever the
    // engine lets the page run. An engine that blocked the loop would leave the list almost empty.
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] { seen << text.Text(); });
    turns.start();
    Compress::Packer packer;
    packer._destinationFolder = storage::StorageFolder::fromPath(dest.path());
    packer.progressLabel = &text;
    EXPECT_TRUE(testsupport::run(packer.packFolder(storage::StorageFolder::fromPath(src.file("tree")))));
    turns.stop();
    EXPECT_GE(seen.size(), 20); // a listing per folder, each with a turn
    // Taken from the turns during the run, so the text was there while the operation was still
    // going, not just at its end.
    EXPECT_TRUE(seen.contains("Packing tree.zip"));
}
