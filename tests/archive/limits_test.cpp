// The engine at the system's limits: archives built to fill the disk.

#include "engine_fixture.h"

#include <QFile>

#include <sys/stat.h>

using enginetest::EngineTest;

// Checks the engine against archives whose unpacked size is far beyond the bytes they hold. One
// test reads size and disk blocks from the file system after unpacking, the other requires that
// the destination stays empty.
class Limits : public EngineTest {};

TEST_F(Limits, ASparseTarEntryKeepsItsHolesAsHoles)
{
    // Offset at which "end" starts. The hole begins after the 5 bytes of "start", and the file is
    // 67108864 + 3 bytes long.
    constexpr qint64 kHole = 64 * 1024 * 1024;
    testsupport::mustRun("python3", {"-c", QStringLiteral("f = open('sparse.bin', 'wb'); f.write(b'start'); "
                                                          "f.seek(%1); f.write(b'end')").arg(kHole)},
                         src.path());
    testsupport::mustRun("tar", {"--sparse", "-cf", "sparse.tar", "sparse.bin"}, src.path());
    // With the zeros stored in full, the test would say nothing about holes.
    ASSERT_LT(QFileInfo(src.file("sparse.tar")).size(), 1024 * 1024) << "tar stored no holes";

    const auto out = unpack({src.file("sparse.tar")});
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.rows, QStringList({"sparse/sparse.bin"}));
    const QString written = dest.file("sparse/sparse.bin");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(written).constData(), &st), 0);
    EXPECT_EQ(st.st_size, kHole + 3);
    // st_blocks counts units of 512 bytes, whatever the file system's block size.
    EXPECT_LT(st.st_blocks * 512, 1024 * 1024) << "the hole was written out";
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(5), "start");
    ASSERT_TRUE(file.seek(kHole - 2));
    // The length is given because the literal begins with NUL bytes.
    EXPECT_EQ(file.readAll(), QByteArray("\0\0end", 5));
}

TEST_F(Limits, AZipWhoseEntriesShareTheirDataIsRefusedBeforeAnythingIsWritten)
{
    for (const char* kind : {"shared", "partial"}) {
        const auto out = unpack({testsupport::makeOverlappingZip(kind, src.file(QStringLiteral("%1.zip").arg(kind)))});
        EXPECT_FALSE(out.result) << kind;
        EXPECT_TRUE(out.rows.isEmpty()) << kind;
    }
    // Also rules out an empty root folder.
    EXPECT_TRUE(QDir(dest.path()).isEmpty());
}
