// RAR through the engine: single archives, volume sets in the order given, the
// password request and archives whose headers are encrypted.

#include "engine_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using enginetest::EngineTest;

namespace {

// Reads the description of one sample: its volume files, its entries with their hashes and, where
// needed, its password. If the description cannot be opened the result is an empty object, which
// gives volumes() nothing to list, and a test that expects success then fails because unpacking an
// empty list returns false.
QJsonObject sample(const QString& id)
{
    QFile file(testsupport::fixturesDir() + "/rar/expected/" + id + ".json");
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Keeps the order of the description, which matters because the engine takes volumes in the order
// given.
QStringList volumes(const QJsonObject& s)
{
    QStringList files;
    for (const auto& f : s.value("files").toArray()) {
        files << testsupport::fixturesDir() + "/rar/" + f.toString();
    }
    return files;
}

} // namespace

class RarEngine : public EngineTest {
protected:
    // Without the shared samples the tests are skipped and not failed, and a skip in SetUp keeps
    // the test body from running.
    void SetUp() override
    {
        if (testsupport::fixturesDir().isEmpty()) {
            GTEST_SKIP() << "shared RAR samples not found at " << VELMOR_FIXTURES_DIR;
        }
    }

    // Every file entry of the sample that was written below root has the expected content.
    int matchingFiles(const QJsonObject& s, const QString& root)
    {
        int matching = 0;
        for (const auto& value : s.value("entries").toArray()) {
            const QJsonObject e = value.toObject();
            if (e.value("is_dir").toBool()) {
                continue;
            }
            // A file that was not written is passed over without a failure, so the caller has to
            // compare the count with fileEntries() to know that everything arrived. A file with
            // the wrong hash is reported here and also left out of the count.
            const QString path = dest.file(root + "/" + e.value("path").toString());
            if (!QFile::exists(path)) {
                continue;
            }
            const QString hash = testsupport::sha256OfFile(path);
            EXPECT_EQ(hash, e.value("sha256").toString()) << path.toStdString();
            matching += hash == e.value("sha256").toString() ? 1 : 0;
        }
        return matching;
    }

    // The number matchingFiles() has to reach for a complete extraction; folders count in neither.
    static int fileEntries(const QJsonObject& s)
    {
        int count = 0;
        for (const auto& value : s.value("entries").toArray()) {
            count += value.toObject().value("is_dir").toBool() ? 0 : 1;
        }
        return count;
    }
};

TEST_F(RarEngine, ASingleArchiveUnpacksIntoItsRootFolder)
{
    const QJsonObject s = sample("gen-plain-single");
    const auto out = unpack(volumes(s));
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.resultFolder, "plain-single");
    EXPECT_EQ(matchingFiles(s, "plain-single"), fileEntries(s));
    // One row is reported for each file and none for folders.
    EXPECT_EQ(out.rows.size(), fileEntries(s));
}

TEST_F(RarEngine, AVolumeSetInOrderUnpacksIntoOneFolderNamedAfterTheFirstFile)
{
    const QJsonObject s = sample("gen-plain-volumes");
    const auto out = unpack(volumes(s));
    EXPECT_TRUE(out.result);
    // Just the extension is dropped from the first volume's name, so .part1 stays in the folder
    // name.
    EXPECT_EQ(out.resultFolder, "plain-volumes.part1");
    EXPECT_EQ(out.resultsFolder, "."); // the multi-volume path leaves the container's folder alone
    EXPECT_EQ(matchingFiles(s, "plain-volumes.part1"), fileEntries(s));
}

TEST_F(RarEngine, VolumesOutOfOrderFailTheAffectedEntriesAndNeverWriteWrongData)
{
    const QJsonObject s = sample("gen-plain-volumes");
    QStringList files = volumes(s);
    // With the first two volumes swapped, part2 leads the list and gives the folder its name.
    files.swapItemsAt(0, 1);
    const auto out = unpack(files);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(out.resultFolder, "plain-volumes.part2");
    // Whatever was reported as written is right.
    QMap<QString, QString> expected;
    // Rows are paths below the destination, so the expected keys carry the root folder as well. A
    // row that is not in the sample looks up an empty string, which matches no hash, and is
    // therefore caught too.
    for (const auto& value : s.value("entries").toArray()) {
        expected.insert("plain-volumes.part2/" + value.toObject().value("path").toString(),
                        value.toObject().value("sha256").toString());
    }
    for (const QString& row : out.rows) {
        EXPECT_EQ(testsupport::sha256OfFile(dest.file(row)), expected.value(row)) << row.toStdString();
    }
}

TEST_F(RarEngine, VolumesAfterAnotherArchiveAreSkippedOneByOne)
{
    const QString zip = archive("zip", "first.zip", {{"a.txt", "alpha"}});
    const QStringList parts = volumes(sample("gen-plain-volumes"));
    const auto out = unpack({zip, parts.at(0), parts.at(1)});
    // The two volumes do not turn the result to false, because it is the first file, here the ZIP,
    // that decides about unrecognised ones.
    EXPECT_TRUE(out.result);
    EXPECT_EQ(written(), QStringList({"first/a.txt"}));
}

TEST_F(RarEngine, AFirstVolumeTakesEveryFollowingFileAsItsVolumes)
{
    const QString zip = archive("zip", "other.zip", {{"a.txt", "alpha"}});
    const QStringList parts = volumes(sample("gen-plain-volumes"));
    const auto out = unpack({parts.at(0), zip});
    // The ZIP is no RAR volume, so the set cannot be opened at all.
    EXPECT_FALSE(out.result);
    // No root folder was made, so there is no result folder to name.
    EXPECT_EQ(out.resultFolder, "");
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}

TEST_F(RarEngine, AnEncryptedArchiveAsksForThePasswordAndTakesOnlyTheRightOne)
{
    const QJsonObject s = sample("gen-aes-single");
    const QString password = s.value("password").toString();

    // The three attempts share one destination. A password that is present but empty means the
    // engine asked for one; an absent value would mean that it never asked.
    const auto asked = unpack(volumes(s));
    EXPECT_FALSE(asked.result);
    EXPECT_EQ(asked.password, QString(""));
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    const auto wrong = unpack(volumes(s), QString("not the password"));
    EXPECT_FALSE(wrong.result);
    // Entries that fail with a wrong password must not be reported as rows.
    EXPECT_TRUE(wrong.rows.isEmpty());

    const auto right = unpack(volumes(s), password);
    EXPECT_TRUE(right.result);
    // The folder is taken from the outcome and not spelled out, since the wrong attempt may
    // already have used the plain name.
    EXPECT_EQ(matchingFiles(s, right.resultFolder), fileEntries(s));
}

TEST_F(RarEngine, AnEncryptedVolumeSetUnpacksWithItsPassword)
{
    const QJsonObject s = sample("sz-volpass1-m0");
    // The password is handed over once and has to serve for all volumes of the set.
    const auto out = unpack(volumes(s), s.value("password").toString());
    EXPECT_TRUE(out.result);
    EXPECT_EQ(matchingFiles(s, out.resultFolder), fileEntries(s));
}

TEST_F(RarEngine, AnArchiveWithEncryptedHeadersIsNotRecognisedAndAsksNothing)
{
    const QJsonObject s = sample("la-enc-header");
    const auto out = unpack(volumes(s));
    EXPECT_FALSE(out.result);
    // Absent and not empty: with the headers encrypted the archive is not recognised, so the
    // engine does not get as far as asking.
    EXPECT_FALSE(out.password.has_value());
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}
