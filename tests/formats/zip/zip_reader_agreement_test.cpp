// Archives made by the usual zippers: our reader takes them and lists and
// writes every entry exactly as libarchive does.

#include "formats/archive.h"
#include "formats/error.h"
#include "formats/libarchive/libarchive_formats.h"
#include "formats/memory_stream.h"
#include "formats/zip/zip_reader.h"
#include "platform/storage/storage_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Every entry's fields, then its content or that writing it failed.
std::string describe(formats::Archive& archive)
{
    // One line per entry, in the order the archive lists them, so comparing two of these texts
    // also compares the order and the number of entries.
    std::ostringstream text;
    for (const formats::Entry& entry : archive.entries()) {
        text << entry.index << " " << entry.key.toStdString() << " size=" << entry.size
             << (entry.isDirectory ? " folder" : "") << (entry.isEncrypted ? " encrypted" : "") << ": ";
        // Caught for each entry, so one that cannot be written does not hide those after it. Both
        // readers then have to fail on the same entries, while the wording of their errors is free
        // to differ.
        try {
            formats::MemoryOutputStream out;
            archive.writeEntry(entry, out);
            // Reached only when writeEntry returns, so a failed entry leaves no half-written
            // content in the text. 80 hex digits are the first 40 bytes; the full length follows.
            // For in/text.txt that is 40 bytes of text and "(66000 bytes)", from 22 characters
            // repeated 3000 times.
            text << out.data().toHex().left(80).toStdString() << " (" << out.data().size() << " bytes)";
        } catch (const formats::Error&) {
            text << "fails";
        }
        text << "\n";
    }
    return text.str();
}

using Opener = std::function<std::unique_ptr<formats::Archive>(storage::InputStream&)>;

// Opens the file with the given opener and describes what it gives. The flag is set only when the
// opener returns, so a caller has to start it at false for the case where it throws.
std::string describe(const QString& path, const Opener& opener, bool* opened = nullptr)
{
    // Declared outside the try block so that it outlives the archive, which reads through its
    // view.
    const auto stream = storage::StorageFile::fromPath(path)->openRead();
    try {
        const std::unique_ptr<formats::Archive> archive = opener(stream->readView());
        if (opened) {
            *opened = archive != nullptr;
        }
        // A null archive is the reader declining the file, which is kept apart from an error while
        // opening it.
        return archive ? describe(*archive) : std::string("not opened");
    } catch (const formats::Error&) {
        return "cannot open";
    }
}

// One archive to make: the first item of the command is the program, the others are its arguments.
struct MadeRow {
    const char* name;
    QStringList command;  // run in a folder with files, a folder, a link; makes x.zip
    bool ours;            // our reader takes it (else libarchive reads it, as before)
};

// googletest finds this by argument type and prints the row's name in failures instead of its raw
// bytes.
void PrintTo(const MadeRow& row, std::ostream* os)
{
    *os << row.name;
}

class ZipReaderAgrees : public ::testing::TestWithParam<MadeRow> {};

TEST_P(ZipReaderAgrees, WithLibarchiveOnEveryEntry)
{
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("in/text.txt"), QByteArray("some text to deflate. ").repeated(3000));
    temp.write(QStringLiteral("in/empty.txt"), "");
    temp.write(QStringLiteral("in/sub/deeper/tiny"), "x");
    // Adds what plain writes cannot: an empty folder, a symbolic link and 70000 random bytes,
    // which Deflate cannot make smaller.
    testsupport::mustRun("sh", {"-c", "mkdir -p in/hollow && ln -s text.txt in/link && head -c 70000 /dev/urandom > "
                                      "in/random.bin && printf 'caf\\303\\251' > 'in/caf\\303\\251.txt'"},
                         temp.path());
    // A copy, since the parameter is const and takeFirst removes the program from the list.
    QStringList command = GetParam().command;
    const QString program = command.takeFirst();
    // Runs inside the folder being packed, so that entry names are relative to it and x.zip lands
    // next to the files.
    testsupport::mustRun(program, command, temp.file(QStringLiteral("in")));
    const QString zip = temp.file(QStringLiteral("in/x.zip"));

    // What libarchive makes of the archive is the reference; no expected listing is written down
    // anywhere.
    const std::string before = describe(zip, [](storage::InputStream& in) {
        return formats::libarchive::open(formats::Format::Zip, in, {});
    });
    bool ours = false;
    const std::string now =
        describe(zip, [](storage::InputStream& in) { return formats::zip::openZip(in, {}); }, &ours);
    EXPECT_EQ(ours, GetParam().ours);
    // When our reader declines, the text is just "not opened" and there is nothing to compare.
    if (ours) {
        EXPECT_EQ(now, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zippers, ZipReaderAgrees,
    ::testing::Values(
        MadeRow{"ZipDeflate", {"zip", "-q", "-r", "-y", "x.zip", "."}, true},
        MadeRow{"ZipStored", {"zip", "-q", "-r", "-y", "-0", "x.zip", "."}, true},
        MadeRow{"ZipFromPipe", {"sh", "-c", "cat text.txt | zip -q x.zip -"}, true},
        MadeRow{"ZipStreamed", {"sh", "-c", "zip -q -r -fz - . > ../x.zip && mv ../x.zip x.zip"}, true},
        MadeRow{"SevenZipDeflate", {"7zz", "a", "-bd", "-tzip", "x.zip", "."}, true},
        MadeRow{"SevenZipStored", {"7zz", "a", "-bd", "-tzip", "-mx=0", "x.zip", "."}, true},
        MadeRow{"Bsdtar", {"bsdtar", "--format", "zip", "-cf", "x.zip", "."}, true},
        MadeRow{"BsdtarStored",
                {"bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", "x.zip", "."}, true},
        MadeRow{"SevenZipBzip2", {"7zz", "a", "-bd", "-tzip", "-mm=BZip2", "x.zip", "."}, true},
        MadeRow{"SevenZipLzma", {"7zz", "a", "-bd", "-tzip", "-mm=LZMA", "x.zip", "."}, true},
        MadeRow{"Encrypted", {"zip", "-q", "-r", "-P", "pw", "x.zip", "."}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fixtures of hosts and kinds our builder makes.
class ZipReaderAgreesOnFixtures : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

// The first half of the parameter is the kind the script builds, the second whether our reader has
// to take it.
TEST_P(ZipReaderAgreesOnFixtures, WithLibarchiveOnEveryEntry)
{
    const testsupport::TempDir temp;
    const QString zip = temp.file(QStringLiteral("x.zip"));
    testsupport::mustRun("python3", {ZIP_FIXTURES_SCRIPT, GetParam().first, zip});
    const std::string before = describe(zip, [](storage::InputStream& in) {
        return formats::libarchive::open(formats::Format::Zip, in, {});
    });
    // Stays false both when openZip gives null and when it throws.
    bool ours = false;
    const std::string now =
        describe(zip, [](storage::InputStream& in) { return formats::zip::openZip(in, {}); }, &ours);
    EXPECT_EQ(ours, GetParam().second);
    if (ours) {
        EXPECT_EQ(now, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ZipReaderAgreesOnFixtures,
                         ::testing::Values(std::pair{"hosts", true}, std::pair{"fifo", true},
                                           std::pair{"backslashes", true}, std::pair{"plain", true},
                                           std::pair{"zip64", true},
                                           std::pair{"descriptors", true}, std::pair{"prepended", true},
                                           std::pair{"prepended-adjusted", true}),
                         [](const auto& info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so the dashes go: "prepended-adjusted" becomes
                             // "prependedadjusted".
                             std::string name = info.param.first;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
