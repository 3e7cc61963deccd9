// Damaged and truncated archives of every format: a formats::Error, never a
// crash, a hang or silently wrong content.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

using Damage = QByteArray (*)(QByteArray);

// A row is one way to break one archive. The test runs command to make the archive, reads it
// whole, passes its bytes through damage and expects the second read to throw. The command's first
// element is the program and the rest are its arguments.
struct DamageRow {
    const char* name;
    Format format;
    QStringList command; // run in a folder holding a.txt and b.bin
    const char* archive;  // what the command makes
    Damage damage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DamageRow. Failure messages then show the row's name instead of a dump of the struct's bytes.
void PrintTo(const DamageRow& row, std::ostream* os)
{
    *os << row.name;
}

// XOR with a nonzero mask changes the byte whatever it held, which writing a fixed value would not
// ensure. The index must lie within the data. The array is taken by value, so the caller's intact
// copy keeps its bytes.
QByteArray flipAt(QByteArray data, qsizetype at)
{
    data[at] = static_cast<char>(data[at] ^ 0x55);
    return data;
}

class DamageTest : public ::testing::TestWithParam<DamageRow> {};

TEST_P(DamageTest, ThrowsFormatsError)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("a.txt"), "first file\n");
    temp.write(QStringLiteral("b.bin"), patternData(200 * 1024, 5));
    // A copy, because takeFirst() removes the program name and the parameter is const.
    QStringList command = GetParam().command;
    const QString program = command.takeFirst();
    mustRun(program, command, temp.path());
    const QString archive = temp.file(QString::fromLatin1(GetParam().archive));
    const QByteArray intact = fileBytes(archive);
    // Without this check, an archive that could not be read even when intact would pass the test
    // for the wrong reason. ASSERT stops the row here, before any damage is done.
    ASSERT_NO_THROW(readEverything(GetParam().format, archive)) << "the intact archive must read";

    // The damaged bytes replace the archive under the same path, and readEverything opens it
    // afresh. The error may come from opening, listing or writing an entry; an exception of
    // another type fails the row.
    writeBytes(archive, GetParam().damage(intact));
    EXPECT_THROW(readEverything(GetParam().format, archive), formats::Error);
}

QByteArray cutInHalf(QByteArray data)
{
    return data.left(data.size() / 2);
}
// A ZIP without a comment ends in a 22-byte end record, so this leaves only 12 bytes of it. In a
// 7z file the cut falls in the header stored at the end.
QByteArray cutLast10(QByteArray data)
{
    return data.chopped(10);
}
// The gzip trailer is a 4-byte CRC followed by a 4-byte length, so this keeps the CRC and drops
// the length.
QByteArray cutLast4(QByteArray data)
{
    return data.chopped(4);
}
// The rows using this rely on b.bin's 200 KiB dwarfing everything else in the archive, so the
// middle byte is part of its data and not of a header.
QByteArray flipMiddle(QByteArray data)
{
    return flipAt(data, data.size() / 2);
}
// First byte of the CRC in gzip's 8-byte trailer; the compressed data and the length stay as they
// were.
QByteArray flipTrailerCrc(QByteArray data)
{
    return flipAt(data, data.size() - 8);
}
// Second byte of the little-endian length that ends a gzip file. For b.bin's 204800 bytes
// (0x00032000) that byte is 0x20 and becomes 0x75, so the trailer claims 226560 bytes.
QByteArray flipTrailerLength(QByteArray data)
{
    return flipAt(data, data.size() - 3);
}
// The header at the end of a 7z file is covered by a CRC kept in the start header, so a flipped
// byte there can be detected.
QByteArray flipSevenZipEndHeader(QByteArray data)
{
    return flipAt(data, data.size() - 12);
}
// Inside b.bin's data: the 7z packed stream starts after the 32-byte start header.
QByteArray flipSevenZipPacked(QByteArray data)
{
    // Since a.txt has just 11 bytes, packed byte 2000 belongs to b.bin whichever of the two comes
    // first, compressed or stored.
    return flipAt(data, 32 + 2000);
}
// The start header's NextHeaderSize (offset 20) claims about 24 GiB: nothing
// may try to allocate it.
QByteArray hugeSevenZipHeaderSize(QByteArray data)
{
    // Little-endian, so the field reads as 0x6C00001FF.
    const char huge[8] = {'\xff', '\x01', '\x00', '\xc0', '\x06', 0, 0, 0};
    // Eight bytes replace eight, so all later offsets stay put. The length is given explicitly
    // because the value contains zero bytes.
    data.replace(20, 8, QByteArray(huge, 8));
    return data;
}
QByteArray cutInTarData(QByteArray data)
{
    // Keeps the first member's 512-byte header and 5000 bytes of its data. The command must
    // therefore name b.bin first, as its header promises 204800 bytes.
    return data.left(512 + 5000);
}
// A character of the second member's name, so its header checksum fails.
QByteArray flipSecondTarHeader(QByteArray data)
{
    // The search starts past the first header and needs b.bin as a later member. With a.txt first,
    // its header and one data block fill 1024 bytes, so the match is the name at the start of the
    // second header. There 'b' (98) becomes '7' (55), and the byte sum no longer matches the
    // stored checksum.
    const qsizetype second = data.indexOf("b.bin", 512);
    return flipAt(data, second);
}


// The order of files in a command matters to the damage functions that count on b.bin coming first
// or second. Commands that need a redirect or a pipe go through sh. Row names become test names,
// so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Formats, DamageTest,
    ::testing::Values(
        DamageRow{"ZipCutInHalf", Format::Zip, {"zip", "-q", "x", "b.bin", "a.txt"}, "x.zip", cutInHalf},
        DamageRow{"ZipCutInCentralDirectory", Format::Zip, {"zip", "-q", "x", "b.bin", "a.txt"}, "x.zip", cutLast10},
        DamageRow{"ZipDeflatedDataFlipped", Format::Zip, {"zip", "-q", "x", "b.bin", "a.txt"}, "x.zip", flipMiddle},
        DamageRow{"ZipStoredDataFlipped", Format::Zip, {"zip", "-q", "-0", "x", "b.bin", "a.txt"}, "x.zip", flipMiddle},
        DamageRow{"SevenZipCutInHalf", Format::SevenZip, {"7zz", "a", "-bd", "-t7z", "x", "b.bin", "a.txt"}, "x.7z",
                  cutInHalf},
        DamageRow{"SevenZipCutInEndHeader", Format::SevenZip, {"7zz", "a", "-bd", "-t7z", "x", "b.bin", "a.txt"}, "x.7z",
                  cutLast10},
        DamageRow{"SevenZipEndHeaderFlipped", Format::SevenZip,
                  {"7zz", "a", "-bd", "-t7z", "x", "b.bin", "a.txt"}, "x.7z", flipSevenZipEndHeader},
        DamageRow{"SevenZipPackedDataFlipped", Format::SevenZip,
                  {"7zz", "a", "-bd", "-t7z", "x", "b.bin", "a.txt"}, "x.7z", flipSevenZipPacked},
        DamageRow{"SevenZipStoredDataFlipped", Format::SevenZip,
                  {"7zz", "a", "-bd", "-t7z", "-mx=0", "x", "b.bin", "a.txt"}, "x.7z", flipSevenZipPacked},
        DamageRow{"SevenZipHeaderSizeHuge", Format::SevenZip,
                  {"7zz", "a", "-bd", "-t7z", "x", "b.bin", "a.txt"}, "x.7z", hugeSevenZipHeaderSize},
        DamageRow{"TarCutInData", Format::Tar, {"tar", "cf", "x", "b.bin", "a.txt"}, "x", cutInTarData},
        DamageRow{"TarCutInHalf", Format::Tar, {"tar", "cf", "x", "b.bin", "a.txt"}, "x", cutInHalf},
        DamageRow{"TarSecondHeaderFlipped", Format::Tar, {"tar", "cf", "x", "a.txt", "b.bin"}, "x", flipSecondTarHeader},
        DamageRow{"GZipCutInHalf", Format::GZip, {"sh", "-c", "gzip -c b.bin > x"}, "x", cutInHalf},
        DamageRow{"GZipCutInTrailer", Format::GZip, {"sh", "-c", "gzip -c b.bin > x"}, "x", cutLast4},
        DamageRow{"GZipTrailerCrcFlipped", Format::GZip, {"sh", "-c", "gzip -c b.bin > x"}, "x", flipTrailerCrc},
        DamageRow{"GZipTrailerLengthFlipped", Format::GZip, {"sh", "-c", "gzip -c b.bin > x"}, "x", flipTrailerLength},
        DamageRow{"GZipDataFlipped", Format::GZip, {"sh", "-c", "gzip -c b.bin > x"}, "x", flipMiddle},
        // Stored deflate blocks: the inflater cannot see the flip, only the CRC can.
        DamageRow{"GZipStoredDataFlipped", Format::GZip,
                  {"python3", "-c",
                   "import zlib; c = zlib.compressobj(0, zlib.DEFLATED, 31); "
                   "open('x', 'wb').write(c.compress(open('b.bin', 'rb').read()) + c.flush())"}, "x",
                  flipMiddle},
        DamageRow{"TarGzCutInHalf", Format::GZip, {"sh", "-c", "tar cf - a.txt b.bin | gzip -c > x"}, "x", cutInHalf}),
    [](const auto& info) { return std::string(info.param.name); });

// A bad CRC fails only its own entry; the entry before it is written intact.
TEST(ZipCrc, BadCrcFailsOnlyThatEntry)
{
    const testsupport::TempDir temp;
    const QString zip = temp.file(QStringLiteral("x.zip"));
    oddArchive(QStringLiteral("zip-bad-crc"), zip);
    // One open archive serves all three writes, so the last one also shows what state the failure
    // leaves behind.
    OpenedArchive opened = openFile(Format::Zip, zip);
    EXPECT_TRUE(writeToBytes(*opened.archive, entryNamed(*opened.archive, QStringLiteral("good.txt"))) == "good data\n");
    EXPECT_THROW(writeToBytes(*opened.archive, entryNamed(*opened.archive, QStringLiteral("bad.txt"))), formats::Error);
    // After the failed write, the same archive object must still go back and deliver an entry it
    // has already written.
    EXPECT_TRUE(writeToBytes(*opened.archive, entryNamed(*opened.archive, QStringLiteral("good.txt"))) == "good data\n");
}

} // namespace

// Found by fuzzing: a 790-byte 7z whose start header declares a header of about
// 24 GiB, which libarchive would allocate before reading it.
TEST(SevenZipBounds, AHeaderBeyondTheEndOfTheFileIsRefusedBeforeAnyAllocation)
{
    const QString path = QStringLiteral(VELMOR_LIBARCHIVE_TEST_DATA "/huge-7z-header.7z");
    // An exception such as std::bad_alloc from an attempted allocation would not count: only
    // formats::Error passes.
    EXPECT_THROW(readEverything(Format::SevenZip, path), formats::Error);
}

namespace {

// Where libarchive's central directory reader refuses a ZIP whose local
// headers read right, the local headers are read instead; a ZIP without its
// end record still fails (DamageTest above).
class ZipFallbackTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ZipFallbackTest, ReadsByTheLocalHeaders)
{
    const testsupport::TempDir temp;
    const QString zip = temp.file(QStringLiteral("x.zip"));
    oddArchive(QString::fromLatin1(GetParam()), zip);
    // Declared outside the assertion, because the macro runs its statement in a block of its own.
    QMap<QString, QByteArray> contents;
    ASSERT_NO_THROW(contents = readEverything(Format::Zip, zip));
    // QMap sorts its keys, so the comparison doesn't depend on the order of entries in the
    // archive.
    EXPECT_EQ(contents.keys(), QStringList({"a.txt", "b.txt"}));
    EXPECT_TRUE(contents.value("b.txt") == QByteArray("second entry\n").repeated(10));
}

INSTANTIATE_TEST_SUITE_P(Damage, ZipFallbackTest,
                         ::testing::Values("zip-central-signature", "zip-central-name-length"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // GoogleTest does not accept hyphens in test names:
                             // "zip-central-signature" becomes "zipcentralsignature".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(ZipEmptyEntry, AnEmptyLzmaEntryWithItsEndMarkerIsAnEmptyFile)
{
    const testsupport::TempDir temp;
    const QString zip = temp.file(QStringLiteral("x.zip"));
    oddArchive(QStringLiteral("zip-empty-lzma"), zip);
    const QMap<QString, QByteArray> contents = readEverything(Format::Zip, zip);
    // Needed for the next check too: value() returns an empty array for a missing key, so
    // emptiness alone would not prove that the entry was listed.
    EXPECT_EQ(contents.keys(), QStringList({"empty.txt", "first.txt", "last.txt"}));
    EXPECT_TRUE(contents.value("empty.txt").isEmpty());
    EXPECT_TRUE(contents.value("last.txt") == "last\n");
}

// Padding after the local header's one extra record: both readers take it.
TEST(ZipExtraPadding, PaddingAfterTheExtraFieldReads)
{
    const testsupport::TempDir temp;
    const QString zip = temp.file(QStringLiteral("x.zip"));
    oddArchive(QStringLiteral("zip-extra-padding"), zip);
    const QMap<QString, QByteArray> contents = readEverything(Format::Zip, zip);
    // A missing entry would give an empty array here, so comparing the content also proves that
    // the entry was found.
    EXPECT_TRUE(contents.value("padded.txt") == QByteArray("padded entry\n").repeated(20));
    EXPECT_TRUE(contents.value("after.txt") == "after\n");
}

} // namespace
