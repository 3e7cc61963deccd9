// Which files the driver unpacks, and what the page reads back afterwards.

#include "engine_fixture.h"

using enginetest::EngineTest;
using testsupport::readAll;

namespace {

// One file at the top and one in a folder, so a test sees both a plain entry and one that needs a
// level made. The sizes differ, 5 and 4 bytes, so the size in the progress text tells which came
// last.
const std::vector<testsupport::ArchiveEntrySpec> kTwoFiles = {{"a.txt", "alpha"}, {"docs/b.txt", "beta"}};

} // namespace

// Each test hands the driver a list of files and then compares three things: the overall result,
// the folders and rows that the page reads, and the files really written to dest. These can
// differ, since a failed operation may still have unpacked part of its list.
class UnpackDriver : public EngineTest {};

TEST_F(UnpackDriver, AnEmptyListCompletesWithFalseAndCreatesNothing)
{
    const auto out = unpack({});
    EXPECT_FALSE(out.result);
    // No root folder was made, so the packer's own value stays empty, while the page's value is
    // left alone.
    EXPECT_EQ(out.resultFolder, "");
    EXPECT_EQ(out.resultsFolder, "."); // what the page set stays
    EXPECT_TRUE(written().isEmpty());
}

TEST_F(UnpackDriver, OneZipGoesIntoARootFolderNamedAfterIt)
{
    const QString zip = archive("zip", "photos.2019.zip", kTwoFiles);
    const auto out = unpack({zip});
    EXPECT_TRUE(out.result);
    // Only the last suffix goes: the dot in photos.2019 stays, though packing a folder of that
    // name would cut it there.
    EXPECT_EQ(out.resultFolder, "photos.2019");
    EXPECT_EQ(out.resultsFolder, "photos.2019");
    EXPECT_EQ(out.rows, QStringList({"photos.2019/a.txt", "photos.2019/docs/b.txt"}));
    EXPECT_EQ(readAll(dest.file("photos.2019/docs/b.txt")), "beta");
    // Left by the last entry, docs/b.txt: its name without the folder and the 4 bytes of "beta".
    EXPECT_EQ(out.progressText, "Extracted b.txt(4 B)");
    // No value means that no password was asked for. A request shows as an empty string instead.
    EXPECT_FALSE(out.password.has_value());
}

TEST_F(UnpackDriver, ATakenRootNameGetsAUniqueVariantAndTheOldFolderStaysUntouched)
{
    dest.write("a/keep.txt", "old");
    const QString zip = archive("zip", "a.zip", kTwoFiles);
    EXPECT_TRUE(unpack({zip}).result);
    EXPECT_TRUE(unpack({zip}).result);
    // Numbering starts at 2 and goes on from the names already taken, so unpacking twice beside
    // the existing folder a gives a (2) and a (3).
    EXPECT_EQ(written(), QStringList({"a (2)/a.txt", "a (2)/docs/b.txt", "a (3)/a.txt", "a (3)/docs/b.txt",
                                      "a/keep.txt"}));
}

TEST_F(UnpackDriver, OnlyTheFirstFileDecidesTheResultOfUnrecognisedFiles)
{
    const QString zip = archive("zip", "z.zip", kTwoFiles);
    const QString text = src.write("notes.txt", "just text");

    const auto first = unpack({text, zip});
    EXPECT_FALSE(first.result);
    // The first file makes the result false, but the list goes on and the ZIP after it is
    // unpacked.
    EXPECT_EQ(first.resultFolder, "z");

    const auto second = unpack({zip, text});
    // The same two files the other way round: an unrecognised file after the first is skipped
    // without changing the result.
    EXPECT_TRUE(second.result);
    // The first run above has already taken z.
    EXPECT_EQ(second.resultFolder, "z (2)");
    EXPECT_EQ(second.resultsFolder, ""); // the last file made no folder
}

// A file that carries a format's signature is that format, damaged or not:
// later in a list it fails the operation instead of being skipped.
TEST_F(UnpackDriver, ADamagedArchiveLaterInTheListFailsTheOperation)
{
    const QString zip = archive("zip", "z.zip", kTwoFiles);
    src.write("in/big.bin", QByteArray(50000, 'x') + QByteArray("tail"));
    testsupport::mustRun("7zz", {"a", "-bd", src.file("s.7z"), "big.bin"}, src.file("in"));
    testsupport::mustRun("sh", {"-c", "gzip -c big.bin > ../g.gz"}, src.file("in"));
    // A negative keep counts from the end: -5 drops the last five bytes, while a positive value
    // keeps that many from the start.
    const auto cut = [this](const QString& from, const QString& to, qsizetype keep) {
        const QByteArray bytes = readAll(src.file(from));
        return src.write(to, bytes.left(keep < 0 ? bytes.size() + keep : keep));
    };
    // The start with its signature stays, but the central directory, which a ZIP has at its end,
    // is lost.
    const QString halfZip = cut("z.zip", "half.zip", readAll(zip).size() / 2);
    // A 7z file keeps the header that describes its contents at the end, so losing five bytes is
    // enough to damage it.
    const QString short7z = cut("s.7z", "short.7z", -5);
    const QString cutGz = cut("g.gz", "cut.gz", readAll(src.file("g.gz")).size() / 2);
    for (const QString& damaged : {halfZip, short7z, cutGz}) {
        const auto out = unpack({zip, damaged});
        EXPECT_FALSE(out.result) << damaged.toStdString();
        // Each pass adds another variant such as z (2), so this asks only whether the file is
        // there, not for the full list.
        EXPECT_TRUE(written().contains(QStringLiteral("z/a.txt"))) << damaged.toStdString();
    }
}

TEST_F(UnpackDriver, ADiskImageThatStartsWithZerosIsNoEmptyTar)
{
    // A tar ends with blocks of zeros, so a file that starts with zeros could pass for a tar with
    // no entries.
    QByteArray image(64 * 1024, '\0');
    // An ISO 9660 image has its first volume descriptor at sector 16, and 16 * 2048 = 32768. The
    // literal is split because C and D are hex digits and would otherwise be read as part of the
    // \x01 escape.
    image.replace(32768, 6, "\x01" "CD001");
    const auto out = unpack({src.write("disk.img", image)});
    EXPECT_FALSE(out.result);
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}

TEST_F(UnpackDriver, AFirstFileThatCannotBeOpenedFailsTheOperationButTheRestIsUnpacked)
{
    const QString zip = archive("zip", "z.zip", kTwoFiles);
    const auto out = unpack({src.file("missing.zip"), zip});
    EXPECT_FALSE(out.result);
    // Names the root of the last archive that worked, although the operation as a whole failed.
    EXPECT_EQ(out.resultFolder, "z");
}

TEST_F(UnpackDriver, EveryFormatUnpacks)
{
    src.write("in/a.txt", "alpha");
    src.write("in/docs/b.txt", "beta");
    const QString in = src.file("in");
    testsupport::mustRun("7zz", {"a", "-bd", "-y", src.file("s.7z"), "a.txt", "docs"}, in);
    testsupport::mustRun("bsdtar", {"-cf", src.file("t.tar"), "a.txt", "docs"}, in);
    src.write("g.txt", "gzipped");
    testsupport::mustRun("gzip", {"-k", src.file("g.txt")});

    const auto out = unpack({src.file("s.7z"), src.file("t.tar"), src.file("g.txt.gz")});
    EXPECT_TRUE(out.result);
    // A gzip file holds one file without a folder, yet it gets a root like the others: g.txt.gz
    // makes the folder g.txt with g.txt inside.
    EXPECT_EQ(written(), QStringList({"g.txt/g.txt", "s/a.txt", "s/docs/b.txt", "t/a.txt", "t/docs/b.txt"}));
    EXPECT_EQ(readAll(dest.file("g.txt/g.txt")), "gzipped");
    // With several archives, the last one's root is what stays.
    EXPECT_EQ(out.resultFolder, "g.txt");
}

TEST_F(UnpackDriver, ATarGzIsOneGZipMemberHoldingTheTar)
{
    const QString tgz = archive("tar.gz", "bundle.tar.gz", kTwoFiles);
    EXPECT_TRUE(unpack({tgz}).result);
    // Only the gzip layer is taken off. The tar inside is written as a file and not unpacked in
    // turn.
    EXPECT_EQ(written(), QStringList({"bundle.tar/bundle.tar"}));
}

TEST_F(UnpackDriver, AnEncryptedFirstEntryWithoutPasswordRequestsOneAndCreatesNoFolder)
{
    src.write("in/secret.txt", "secret data");
    testsupport::mustRun("zip", {"-q", "-P", "pw", src.file("p1.zip"), "secret.txt"}, src.file("in"));
    QFile::copy(src.file("p1.zip"), src.file("p2.zip"));

    const auto single = unpack({src.file("p1.zip")});
    EXPECT_FALSE(single.result);
    // An empty string, not a missing value, is the request for a password.
    EXPECT_EQ(single.password, QString(""));
    // The request comes before the root folder is made, so trying again with a password finds the
    // name still free.
    EXPECT_TRUE(QDir(dest.path()).isEmpty());

    // The second archive is opened with the empty password: no new request, a failed entry.
    const auto two = unpack({src.file("p1.zip"), src.file("p2.zip")});
    EXPECT_FALSE(two.result);
    EXPECT_EQ(two.password, QString(""));
    // The failed entry leaves its file in p2 but gets no row, so the rows, not the files on disk,
    // tell what was unpacked.
    EXPECT_EQ(written(), QStringList({"p2/secret.txt"}));
    EXPECT_TRUE(two.rows.isEmpty());
}

TEST_F(UnpackDriver, TheRightPasswordUnpacksAndAWrongOneFailsTheEntry)
{
    src.write("in/secret.txt", "secret data");
    testsupport::mustRun("zip", {"-q", "-P", "pw", src.file("p.zip"), "secret.txt"}, src.file("in"));
    // The same content under AES, because the two encryptions check a password in different ways
    // and both must refuse the wrong one.
    testsupport::mustRun("7zz", {"a", "-bd", "-tzip", "-mem=AES256", "-ppw", src.file("aes.zip"), "secret.txt"},
                         src.file("in"));
    for (const QString& zip : {src.file("p.zip"), src.file("aes.zip")}) {
        const auto right = unpack({zip}, QString("pw"));
        EXPECT_TRUE(right.result) << zip.toStdString();
        const auto wrong = unpack({zip}, QString("nope"));
        EXPECT_FALSE(wrong.result) << zip.toStdString();
        EXPECT_TRUE(wrong.rows.isEmpty());
    }
}

TEST_F(UnpackDriver, ACancelStillGivesEveryArchiveItsRootFolderButWritesNoFile)
{
    // The entry inside a folder comes first, so the last check can see whether its level is made
    // even though its file is not.
    const std::vector<testsupport::ArchiveEntrySpec> deepFirst = {{"docs/b.txt", "beta"}, {"a.txt", "alpha"}};
    const QString a = archive("zip", "a.zip", deepFirst);
    const QString b = archive("tar", "b.tar", deepFirst);
    const QString c = archive("zip", "c.zip", deepFirst);
    const auto out = unpack({a, b, c}, std::nullopt, true);
    EXPECT_FALSE(out.result);
    EXPECT_TRUE(out.cancelOn);
    // The folders checked below do exist, so this list counts files only.
    EXPECT_TRUE(written().isEmpty());
    for (const char* root : {"a", "b", "c"}) {
        EXPECT_TRUE(QDir(dest.file(root)).exists()) << root;
    }
    EXPECT_TRUE(QDir(dest.file("a/docs")).exists()) << "the first file entry's levels are still made";
}
