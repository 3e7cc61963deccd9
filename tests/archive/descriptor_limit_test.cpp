// The engine under a low limit of open descriptors, in a child process of its
// own (engine-run) so that the limit binds only the engine. The limit leaves
// the child far more descriptors than the engine needs, so the sanitizers'
// own probes (UBSan's vptr check opens a pipe) never run short.

#include "tests/support/archive_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/resource.h>

#include <gtest/gtest.h>

using testsupport::TempDir;

namespace {

constexpr rlim_t kLimit = 128;
constexpr int kFolders = 1100; // far beyond the limit

// engine-run with the soft descriptor limit lowered in the child.
QJsonObject runLimited(const QStringList& arguments)
{
    QProcess process;
    process.setChildProcessModifier([] {
        rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = kLimit;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    process.start(QStringLiteral(VELMOR_ENGINE_RUN), arguments);
    EXPECT_TRUE(process.waitForFinished(300000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

int zipEntryCount(const QString& zip)
{
    const QByteArray out = testsupport::mustRun(
        "python3", {"-c", "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))", zip});
    return out.trimmed().toInt();
}

} // namespace

TEST(DescriptorLimit, AnArchiveOfMoreFoldersThanTheLimitUnpacksEveryFile)
{
    TempDir src;
    TempDir dest;
    std::vector<testsupport::ArchiveEntrySpec> entries;
    for (int i = 0; i < kFolders; ++i) {
        entries.push_back({QStringLiteral("d%1/f.txt").arg(i, 4, 10, QLatin1Char('0')), QString::number(i)});
    }
    const QString zip = testsupport::makeArchive("zip", src.file("folders.zip"), entries);
    const QJsonObject out = runLimited({"unpack", "--dest", dest.path(), zip});
    EXPECT_TRUE(out.value("result").toBool());
    EXPECT_EQ(out.value("rows").toArray().size(), kFolders);
    EXPECT_EQ(testsupport::readAll(dest.file("folders/d1099/f.txt")), "1099");
}

TEST(DescriptorLimit, AFolderOfMoreSubFoldersThanTheLimitPacksEveryFile)
{
    TempDir src;
    TempDir dest;
    for (int i = 0; i < kFolders; ++i) {
        src.write(QStringLiteral("tree/s%1/f.txt").arg(i), QByteArray::number(i));
    }
    const QJsonObject out = runLimited({"pack-folder", "--dest", dest.path(), src.file("tree")});
    EXPECT_TRUE(out.value("result").toBool());
    EXPECT_EQ(zipEntryCount(dest.file("tree.zip")), kFolders);
}

TEST(DescriptorLimit, FoldersOfLargeFilesBeyondTheLimitPack)
{
    // Files over a MiB make the writer ask each stream for its size at save
    // time; ten sub-folders a level keep every listing well within the limit.
    constexpr int kLarge = 200;
    TempDir src;
    TempDir dest;
    testsupport::mustRun("python3", {"-c",
                                     "import os, sys\n"
                                     "for i in range(int(sys.argv[1])):\n"
                                     "    os.makedirs('big/p%d/d%d' % (i // 10, i))\n"
                                     "    with open('big/p%d/d%d/f.bin' % (i // 10, i), 'wb') as f:\n"
                                     "        f.write(b'%d' % i); f.truncate(3 << 19)\n",
                                     QString::number(kLarge)},
                         src.path());
    const QJsonObject out = runLimited({"pack-folder", "--dest", dest.path(), src.file("big")});
    EXPECT_TRUE(out.value("result").toBool());
    EXPECT_EQ(zipEntryCount(dest.file("big.zip")), kLarge);
}
