// Names that are not UTF-8, and names from other code pages, through the
// whole engine: unpacked under the name meant, packed under the bytes given.

#include "engine_fixture.h"

#include "platform/storage/file_names.h"

using enginetest::EngineTest;
using testsupport::mustRun;
using testsupport::readAll;

namespace {

// The names in a folder as the file system holds them, in hex, sorted.
QStringList rawNames(const QString& folder)
{
    // os.fsencode gives listdir a bytes path, so the names come back as bytes and are not decoded.
    // Hex then passes through the output unchanged whatever its encoding.
    static const char* script = "import os, sys\n"
                                "print('\\n'.join(sorted(n.hex() for n in os.listdir(os.fsencode(sys.argv[1])))))";
    const QString out = QString::fromLatin1(mustRun("python3", {"-c", script, folder}).trimmed());
    // Splitting an empty string would give a list with one empty name, so an empty folder needs
    // its own case.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// In UTF-8, 0xE9 opens a three-byte sequence, but a dot follows here, so the name is not valid
// UTF-8.
const QByteArray kLatin1Name("caf\xe9.txt");

} // namespace

class ForeignNames : public EngineTest {
protected:
    // A file named by raw bytes in src; returns its path as the engine's text.
    QString rawFile(const QString& folder, const QByteArray& name, const QByteArray& content)
    {
        QDir().mkpath(src.file(folder));
        const QString path = src.file(folder) + QLatin1Char('/') + storage::fileNameText(name);
        // The path travels as hex, so no text encoding on the way can change its bytes. The
        // content travels as text and is encoded again as UTF-8, so it must itself be valid UTF-8.
        mustRun("python3", {"-c", "import sys; open(bytes.fromhex(sys.argv[1]), 'wb').write(sys.argv[2].encode())",
                            hex(storage::fileNameBytes(path)), QString::fromUtf8(content)});
        return path;
    }
};

TEST_F(ForeignNames, ATarNameThatIsNotUtf8IsWrittenUnderItsBytes)
{
    const QString tar = src.file("latin.tar");
    // With the latin-1 encoding tarfile stores the é as the single byte 0xE9, which makes the
    // stored name equal to kLatin1Name.
    mustRun("python3", {"-c",
                        "import io, sys, tarfile\n"
                        "t = tarfile.open(sys.argv[1], 'w', format=tarfile.GNU_FORMAT, encoding='latin-1')\n"
                        "i = tarfile.TarInfo('caf\\u00e9.txt'); i.size = 5; t.addfile(i, io.BytesIO(b'bytes'))\n"
                        "t.close()",
                        tar});
    const auto out = unpack({tar});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(rawNames(dest.file("latin")), QStringList({hex(kLatin1Name)}));
    EXPECT_EQ(out.rows.size(), 1);
}

TEST_F(ForeignNames, ZipNamesWithoutTheUtf8FlagAreCp437AndNeverSplitInsideACharacter)
{
    const QString zip = src.file("windows.zip");
    // The names are first written as ASCII placeholders, for which zipfile leaves the UTF-8 flag
    // unset, then replaced by bytes of equal length, 12 for 12 and 6 for 6. The lengths and
    // offsets stored in the ZIP therefore still hold, and the replacement reaches both the local
    // headers and the central directory.
    mustRun("python3", {"-c",
                        "import sys, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                        "z.writestr('a' * 12, b'cp437'); z.writestr('b' * 6, b'sjis')\n"
                        "z.close()\n"
                        "d = open(sys.argv[1], 'rb').read()\n"
                        "d = d.replace(b'a' * 12, bytes.fromhex('996c6684737365722e747874'))\n"
                        "d = d.replace(b'b' * 6, bytes.fromhex('955c2e747874'))\n"
                        "open(sys.argv[1], 'wb').write(d)",
                        zip});
    const auto out = unpack({zip});
    EXPECT_TRUE(out.result);
    // The second name holds the byte 0x5C, a backslash in ASCII but here the second half of 表.
    // Splitting the path on raw bytes would cut the character and make a folder.
    EXPECT_EQ(written(), QStringList({"windows/Ölfässer.txt", "windows/表.txt"}));
    EXPECT_EQ(readAll(dest.file("windows/表.txt")), "sjis");
}

TEST_F(ForeignNames, AFolderWithALatin1NamedFileIsPackedWholeUnderTheNameBytes)
{
    src.write("tree/a.txt", "a");
    rawFile("tree", kLatin1Name, "latin");
    src.write("tree/d.txt", "d");
    src.write("tree/z.txt", "z");
    const auto out = run(Op::PackFolder, {src.file("tree")});
    EXPECT_TRUE(out.result);
    // zipfile decodes a name without the UTF-8 flag as cp437, so encoding it with the same codec
    // gives back the stored bytes.
    static const char* script = "import sys, zipfile\n"
                                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                "    raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
                                "    print(raw.hex(), i.flag_bits & 0x800 != 0)";
    const QString listing = QString::fromLatin1(mustRun("python3", {"-c", script, dest.file("tree.zip")}));
    // The Latin-1 name sorts between a.txt and d.txt, so the entries after it show that packing
    // went on past it. Only that entry lacks the flag.
    EXPECT_EQ(listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({hex("a.txt") + " True", hex(kLatin1Name) + " False", hex("d.txt") + " True",
                           hex("z.txt") + " True"}));

    // The same file chosen on its own packs too.
    const auto single = run(Op::PackFiles, {src.file("tree") + "/" + storage::fileNameText(kLatin1Name)});
    EXPECT_TRUE(single.result);
}

TEST_F(ForeignNames, AnArchiveWhoseFileNameIsNotUtf8IsRecognisedAndUnpacked)
{
    const QString zip = archive("zip", "plain.zip", {{"inside.txt", "inside"}});
    const QString named = src.file(storage::fileNameText("arch\xefve.zip"));
    // Renamed through bytes, so the file on disk carries exactly the name that the text in named
    // stands for.
    mustRun("python3", {"-c", "import os, sys; os.rename(sys.argv[1], bytes.fromhex(sys.argv[2]))", zip,
                        hex(storage::fileNameBytes(named))});
    const auto out = unpack({named});
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.rows.size(), 1);
    // The root folder keeps the archive's own bytes, less the .zip suffix.
    EXPECT_EQ(rawNames(dest.path()), QStringList({hex("arch\xefve")}));
}
