// The command-line driver against the archivers' own extraction: the same
// files with the same content, and the JSON the benchmarks read.

#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using testsupport::mustRun;
using testsupport::TempDir;

namespace {

// Relative path → sha256 of every regular file below root.
QMap<QString, QString> tree(const QString& root)
{
    // Two maps are equal only if paths and hashes both match, so a missing, additional or altered
    // file shows up. The order of listing does not matter, and neither do empty folders.
    QMap<QString, QString> files;
    for (const QString& file : testsupport::listFiles(root)) {
        files.insert(file, testsupport::sha256OfFile(QDir(root).filePath(file)));
    }
    return files;
}

QJsonObject runDriver(const QStringList& args)
{
    // Exit code 0 is expected even for an archive that could not be unpacked; that outcome is told
    // by "result" in the JSON.
    const auto result = testsupport::runTool(QStringLiteral(VELMOR_ENGINE_RUN), args);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).object();
}

// In both lists the first word is the program and the rest are its arguments.
struct Peer {
    const char* archive;
    QStringList pack;    // run in the source folder; %1 is the archive path
    QStringList extract; // %1 archive, %2 output folder
};

} // namespace

class DriverAgainstPeers : public ::testing::TestWithParam<Peer> {};

TEST_P(DriverAgainstPeers, WritesWhatTheArchiversOwnExtractionWrites)
{
    TempDir src;
    TempDir work;
    // The four files cover a short text, a long run of one byte under a non-ASCII name, 20000
    // bytes of binary data two folders down, and an empty file.
    src.write("readme.txt", "hello\n");
    src.write("docs/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.txt", QByteArray(70000, 'z'));
    src.write("docs/deep/data.bin", QByteArray::fromHex("00ff10ee") .repeated(5000));
    src.write("empty.txt", "");

    const Peer& peer = GetParam();
    const QString archive = work.file(peer.archive);
    // The parameter is const and shared, while takeFirst removes the program name, so the test
    // works on a copy.
    QStringList pack = peer.pack;
    pack.replaceInStrings("%1", archive);
    mustRun(pack.takeFirst(), pack, src.path());

    const QString theirs = work.file("theirs");
    QDir().mkpath(theirs);
    QStringList extract = peer.extract;
    // The placeholder is replaced inside each string, not just where it stands alone: "-o%2"
    // becomes "-o" joined to the folder, the single argument 7zz expects.
    extract.replaceInStrings("%1", archive).replaceInStrings("%2", theirs);
    mustRun(extract.takeFirst(), extract);

    const QString dest = work.file("ours");
    QDir().mkpath(dest);
    const QJsonObject out = runDriver({"unpack", "--dest", dest, archive});
    ASSERT_TRUE(out.value("result").toBool());
    // completeBaseName cuts only the last suffix, so set.aes.zip must unpack into set.aes and not
    // into set.
    const QString root = QDir(dest).filePath(QFileInfo(archive).completeBaseName());
    EXPECT_EQ(out.value("resultFolder").toString(), root);
    EXPECT_EQ(out.value("resultsFolder").toString(), root);
    // One row for each of the four files; folder entries that the archivers store add none.
    EXPECT_EQ(out.value("rows").toArray().size(), 4);
    EXPECT_EQ(out.value("progressValue").toDouble(), 100.0);
    EXPECT_FALSE(out.value("passwordRequested").toBool());
    EXPECT_EQ(tree(root), tree(theirs));
}

// googletest allows no dots in test names, so they are removed: set.aes.zip runs as setaeszip.
INSTANTIATE_TEST_SUITE_P(
    Tools, DriverAgainstPeers,
    ::testing::Values(Peer{"set.zip", {"zip", "-q", "-r", "%1", "."}, {"unzip", "-q", "%1", "-d", "%2"}},
                      Peer{"set.7z", {"7zz", "a", "-bd", "%1", "."}, {"7zz", "x", "-bd", "-o%2", "%1"}},
                      Peer{"set.tar", {"bsdtar", "-cf", "%1", "."}, {"bsdtar", "-xf", "%1", "-C", "%2"}},
                      Peer{"set.aes.zip", {"7zz", "a", "-bd", "-tzip", "%1", "."}, {"7zz", "x", "-bd", "-o%2", "%1"}}),
    [](const auto& info) { return QString::fromLatin1(info.param.archive).remove('.').toStdString(); });

TEST(Driver, ReportsThePasswordRequestAndNullFolders)
{
    TempDir src;
    src.write("s.txt", "secret");
    mustRun("zip", {"-q", "-P", "pw", "p.zip", "s.txt"}, src.path());
    TempDir dest;
    const QJsonObject out = runDriver({"unpack", "--dest", dest.path(), src.file("p.zip")});
    EXPECT_FALSE(out.value("result").toBool());
    // With no password given, the driver reports that one is needed, leaves the folder null and
    // lists no rows. The second run into the same destination then succeeds.
    EXPECT_TRUE(out.value("passwordRequested").toBool());
    EXPECT_TRUE(out.value("resultFolder").isNull());
    EXPECT_TRUE(out.value("rows").toArray().isEmpty());

    const QJsonObject retried = runDriver({"unpack", "--dest", dest.path(), "--password", "pw", src.file("p.zip")});
    EXPECT_TRUE(retried.value("result").toBool());
    // The text "secret" is six bytes long, so this is the unpacked size and not the stored one,
    // which encryption makes larger.
    EXPECT_EQ(retried.value("rows").toArray().at(0).toObject().value("sizetext").toString(), "6 B");
}

TEST(Driver, PutsTheCauseOfAFailureInItsJson)
{
    TempDir src;
    src.write("s.txt", "secret");
    mustRun("zip", {"-q", "-P", "pw", "p.zip", "s.txt"}, src.path());
    TempDir dest;
    const QJsonObject wrong = runDriver({"unpack", "--dest", dest.path(), "--password", "nope", src.file("p.zip")});
    EXPECT_FALSE(wrong.value("result").toBool());
    // The cause has to name the entry that failed, so that a wrong password can be traced to a
    // file.
    EXPECT_TRUE(wrong.value("cause").toString().contains("s.txt")) << wrong.value("cause").toString().toStdString();
    const QJsonObject right = runDriver({"unpack", "--dest", dest.path(), "--password", "pw", src.file("p.zip")});
    // After a success the cause is null, not an empty text.
    EXPECT_TRUE(right.value("cause").isNull());
}
