// Our own ZIP reader: which archives it takes, what it gives for them, and
// that everything it leaves to libarchive reads exactly as it did before.

#include "formats/archive.h"
#include "formats/error.h"
#include "formats/libarchive/libarchive_formats.h"
#include "formats/memory_stream.h"
#include "formats/zip/zip_reader.h"
#include "formats/zip/zip_writer.h"
#include "platform/storage/storage_file.h"
#include "tests/formats/zip/memory_streams.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <variant>

using formats::Format;

namespace {

// 35 characters repeated 40 times and a newline make 1401 bytes. The fixture script has to write
// the same bytes, since the tests compare against this copy.
const QByteArray kText = QByteArray("a line of text that deflates well, ").repeated(40) + "\n";

QByteArray binary()
{
    // Each byte value from 0 to 255 in order, three times over, 768 bytes in all. The zero bytes
    // and those above 127 would show any handling of the content as text.
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) {
        bytes.append(static_cast<char>(i));
    }
    return bytes.repeated(3);
}

// What the "plain" fixture and those built like it hold.
const QMap<QString, QByteArray>& plainContents()
{
    // Files only. The plain fixture also has a "dir/" entry, which files() leaves out, so it must
    // not be listed here.
    static const QMap<QString, QByteArray> contents{
        {"a.txt", kText}, {"dir/b.bin", binary()}, {"c.txt", QByteArray("last\n").repeated(100)}};
    return contents;
}

// Has the Python script build an archive of this kind and returns its path, named after the kind.
// The file lives in the caller's TempDir, which has to outlive whatever is opened from it.
QString fixture(const testsupport::TempDir& temp, const char* kind)
{
    const QString out = temp.file(QString::fromLatin1(kind) + ".zip");
    testsupport::mustRun(QStringLiteral("python3"),
                         {QStringLiteral(ZIP_FIXTURES_SCRIPT), QString::fromLatin1(kind), out});
    return out;
}

// Keeps the stream next to the archive that reads from it. Members are destroyed in reverse order,
// so the archive goes first; swapping the two would leave it for a moment with a stream already
// gone.
struct Opened {
    std::shared_ptr<storage::RandomAccessStream> stream;
    std::unique_ptr<formats::Archive> archive;
};

using Opener = std::function<std::unique_ptr<formats::Archive>(storage::InputStream&)>;

// The opener may give null, which is passed on as it is, so callers check the archive before they
// use it.
Opened openWith(const QString& path, const Opener& opener)
{
    Opened opened;
    opened.stream = storage::StorageFile::fromPath(path)->openRead();
    opened.archive = opener(opened.stream->readView());
    return opened;
}

// Our reader alone: null where it leaves the archive to libarchive.
Opened openOurs(const QString& path, const formats::OpenOptions& options = {})
{
    return openWith(path, [&](storage::InputStream& in) { return formats::zip::openZip(in, options); });
}

// Gives the entry's content only if all of it was written; an error from writeEntry passes through
// to the caller.
QByteArray write(formats::Archive& archive, const formats::Entry& entry)
{
    formats::MemoryOutputStream out;
    archive.writeEntry(entry, out);
    return out.data();
}

// Folders are skipped because writing one is an error. Keys are unique in the map, so of two
// entries with the same key only the last would remain.
QMap<QString, QByteArray> files(formats::Archive& archive)
{
    QMap<QString, QByteArray> contents;
    for (const formats::Entry& entry : archive.entries()) {
        if (!entry.isDirectory) {
            contents.insert(entry.key, write(archive, entry));
        }
    }
    return contents;
}

// The reference points into the archive's own list and must not be used after the archive is gone.
const formats::Entry& named(formats::Archive& archive, const QString& key)
{
    const auto& entries = archive.entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.key == key; });
    if (found == entries.end()) {
        // Not a formats::Error: tests that expect one catch that type, and a misspelt key must not
        // pass for the failure they are looking for.
        throw std::runtime_error("no entry " + key.toStdString());
    }
    return *found;
}

// ---------------------------------------------------------------------------
// Archives our reader takes.

struct ReadableRow {
    // Both the argument for the fixture script and, without its dashes, the name of the test.
    const char* kind;
    QMap<QString, QByteArray> contents;
};

void PrintTo(const ReadableRow& row, std::ostream* os)
{
    *os << row.kind;
}

class ZipReaderReads : public ::testing::TestWithParam<ReadableRow> {};

// Goes to openZip directly, because through formats::open an archive that our reader declined
// could still be read by libarchive and the test would pass for the wrong reason.
TEST_P(ZipReaderReads, EveryEntryAsWritten)
{
    const testsupport::TempDir temp;
    const QString path = fixture(temp, GetParam().kind);
    Opened ours = openOurs(path);
    ASSERT_TRUE(ours.archive) << "left to libarchive";
    // Compares whole maps, so an entry too many fails as well as one missing or changed.
    EXPECT_EQ(files(*ours.archive), GetParam().contents);
    for (const formats::Entry& entry : ours.archive->entries()) {
        EXPECT_FALSE(entry.isEncrypted);
        // The map of files says nothing about folders, so the loop checks that the flag and the
        // trailing slash agree on every entry.
        EXPECT_EQ(entry.isDirectory, entry.key.endsWith('/')) << entry.key.toStdString();
        if (!entry.isDirectory) {
            // The size the entry states before anything is unpacked, held against the length of
            // the real content.
            EXPECT_EQ(entry.size, GetParam().contents.value(entry.key).size()) << entry.key.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderReads,
    ::testing::Values(ReadableRow{"plain", plainContents()},
                      // Zip64 extras in the central records, the Zip64 end record and its locator.
                      ReadableRow{"zip64", plainContents()},
                      // Sizes and CRCs after the data: the directory's are the ones read.
                      ReadableRow{"descriptors", plainContents()},
                      // The end record found under an archive comment that looks like one.
                      ReadableRow{"comment", plainContents()},
                      // A stub before the archive, its offsets recorded without it or with it.
                      ReadableRow{"prepended", plainContents()},
                      ReadableRow{"prepended-adjusted", plainContents()},
                      // The name from the Unicode Path extra, whose CRC matches the CP437 name.
                      ReadableRow{"unicode-path", {{QStringLiteral("grün-unicode.txt"), kText}}},
                      // A recorded compressed size two bytes longer than the Deflate stream, as
                      // archives from the wild have it: the stream's end is the entry's end.
                      ReadableRow{"longer-compressed",
                                  {{"first.txt", kText}, {"after.txt", QByteArray("after\n").repeated(5)}}}),
    [](const auto& info) {
        std::string name = info.param.kind;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// The case from the wild through the public path: libarchive alone fails it.
TEST(ZipFromTheWild, ACompressedSizeLongerThanTheStreamUnpacks)
{
    const testsupport::TempDir temp;
    const QString path = fixture(temp, "longer-compressed");
    // Uses formats::open, the call that picks the reader itself, to show that our reader is the
    // one that gets this archive.
    Opened opened = openWith(path, [](storage::InputStream& in) { return formats::open(Format::Zip, in); });
    EXPECT_TRUE(write(*opened.archive, named(*opened.archive, "first.txt")) == kText);
    // The entry behind the overlong one has to be found and read too, so the two extra bytes must
    // not shift it.
    EXPECT_TRUE(write(*opened.archive, named(*opened.archive, "after.txt")) == QByteArray("after\n").repeated(5));
}

// What our own writer makes reads back here, the Zip64-ready local headers of
// a file said to be near 4 GiB included.
TEST(ZipReaderReads, WhatOurWriterWrites)
{
    // 16 bytes repeated 200000 times, 3200000 bytes. The streams are declared before the writer,
    // which is given their addresses and reads them only in save.
    const QByteArray big = QByteArray("0123456789abcdef").repeated(200000);
    ziptest::MemoryInputStream empty({});
    ziptest::MemoryInputStream text(kText);
    ziptest::MemoryInputStream large(big);
    // 4294967296 bytes, one more than 32 bits can hold, though the stream has only 3200000. The
    // cast comes first because shifting a plain int that far would overflow.
    large.statedSize = std::uint64_t(4) << 30;
    formats::ZipWriter writer;
    writer.addEntry(QStringLiteral("empty"), &empty);
    writer.addEntry(QStringLiteral("dir/text.txt"), &text);
    writer.addEntry(QStringLiteral("große Datei.bin"), &large);
    formats::MemoryOutputStream zip;
    writer.save(zip);
    const testsupport::TempDir temp;
    const QString path = temp.file(QStringLiteral("ours.zip"));
    temp.write(QStringLiteral("ours.zip"), zip.data());

    Opened ours = openOurs(path);
    ASSERT_TRUE(ours.archive);
    // The real content of the large entry, not the size it claimed, is what has to come back.
    const QMap<QString, QByteArray> expected{
        {"empty", {}}, {"dir/text.txt", kText}, {QStringLiteral("große Datei.bin"), big}};
    EXPECT_EQ(files(*ours.archive), expected);
}

// The classic end record counts entries in 16 bits, at most 65535, so with 70000 the true count
// has to come from the Zip64 record.
TEST(ZipReaderCounts, MoreEntriesThanTheClassicEndRecordHolds)
{
    const testsupport::TempDir temp;
    Opened ours = openOurs(fixture(temp, "many"));
    ASSERT_TRUE(ours.archive);
    const auto& entries = ours.archive->entries();
    ASSERT_EQ(entries.size(), 70000u);
    // The first and the last entry, and the two on either side of the 16-bit limit. An index cut
    // to 16 bits would turn 65536 into 0 and give "f00000" instead of "f65536".
    for (const std::size_t i : {std::size_t(0), std::size_t(65535), std::size_t(65536), std::size_t(69999)}) {
        EXPECT_EQ(entries[i].index, i);
        EXPECT_EQ(entries[i].key, QString::asprintf("f%05zu", i));
        EXPECT_TRUE(write(*ours.archive, entries[i]) == QByteArray::number(qulonglong(i)) + "\n");
    }
}

// Entries read in any order, any number of times; the events as the engine expects them.
TEST(ZipReaderWrites, InAnyOrderWithItsEvents)
{
    // The same two files are packed once with Deflate and once stored, so both ways of reading an
    // entry have to send the same events.
    const testsupport::TempDir temp;
    temp.write(QStringLiteral("big.bin"), QByteArray("0123456789abcdef").repeated(20000));
    temp.write(QStringLiteral("small.txt"), "small\n");
    testsupport::mustRun("zip", {"-q", "-6", "x.zip", "big.bin", "small.txt"}, temp.path());
    testsupport::mustRun("zip", {"-q", "-0", "stored.zip", "big.bin", "small.txt"}, temp.path());
    for (const char* zip : {"x.zip", "stored.zip"}) {
        SCOPED_TRACE(zip);
        Opened ours = openOurs(temp.file(QString::fromLatin1(zip)));
        ASSERT_TRUE(ours.archive);
        int begins = 0;
        std::vector<std::int64_t> counts;
        // Set before the first write, as the counts below include it. The callbacks refer to local
        // variables, so those are declared before the writes that fill them.
        ours.archive->onEntryBegins = [&](const formats::Entry&) { ++begins; };
        ours.archive->onBytesRead = [&](std::int64_t n) { counts.push_back(n); };
        const formats::Entry& big = named(*ours.archive, "big.bin");
        const formats::Entry& small = named(*ours.archive, "small.txt");
        // small.txt was packed after big.bin and is read first, so reading cannot depend on the
        // order in the archive.
        EXPECT_TRUE(write(*ours.archive, small) == "small\n");
        EXPECT_EQ(begins, 1);
        // Drops what small.txt reported, so that the list holds only the counts for big.bin;
        // begins is kept and goes on to 2.
        counts.clear();
        EXPECT_TRUE(write(*ours.archive, big) == QByteArray("0123456789abcdef").repeated(20000));
        EXPECT_EQ(begins, 2);
        ASSERT_FALSE(counts.empty());
        // Each count is a running total for the entry and not the size of one piece: the first is
        // 65536 after one 64 KiB piece, the last 320000, which is 16 times 20000. That the six
        // bytes of small.txt are not in it shows the total starts anew with each entry.
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(counts.back(), 320000);
        EXPECT_EQ(counts.front(), 64 * 1024);
        // A second read of the same entry gives the whole content again.
        EXPECT_TRUE(write(*ours.archive, small) == "small\n");
        // An entry made by hand, with a key this archive does not have, must be refused and not
        // matched to some other entry.
        EXPECT_THROW(ours.archive->writeEntry(formats::Entry{QStringLiteral("other"), 1, false, false, 0},
                                              *std::make_unique<formats::MemoryOutputStream>()),
                     formats::Error);
    }
}

// Caught by hand and not with EXPECT_THROW because the exact message is compared, quoted key
// included.
TEST(ZipReaderWrites, AFolderIsRefused)
{
    const testsupport::TempDir temp;
    Opened ours = openOurs(fixture(temp, "plain"));
    ASSERT_TRUE(ours.archive);
    try {
        write(*ours.archive, named(*ours.archive, "dir/"));
        ADD_FAILURE() << "a folder was written";
    } catch (const formats::Error& error) {
        EXPECT_EQ(std::string(error.what()), "\"dir/\" is a folder, not a file");
    }
}

// An archive without entries is taken and gives an empty list. That differs from null, which would
// mean our reader had declined it.
TEST(ZipReaderReads, AnEmptyArchive)
{
    const testsupport::TempDir temp;
    const QString path = temp.file(QStringLiteral("empty.zip"));
    testsupport::mustRun("python3", {"-c", "import zipfile, sys; zipfile.ZipFile(sys.argv[1], 'w').close()", path});
    Opened ours = openOurs(path);
    ASSERT_TRUE(ours.archive);
    EXPECT_TRUE(ours.archive->entries().empty());
}

// ---------------------------------------------------------------------------
// Damage to what the directory records of one entry's data: our reader takes
// the archive, that entry fails with a clear message, the others read.

struct DataDamageRow {
    // The fixture's kind; the entry is the only one in it that may fail.
    const char* kind;
    const char* entry;
    const char* message;  // part of what() after "cannot write \"entry\": "
};

void PrintTo(const DataDamageRow& row, std::ostream* os)
{
    *os << row.kind;
}

class ZipReaderDataDamage : public ::testing::TestWithParam<DataDamageRow> {};

// Damage to one entry's data must not show when the archive is opened, only when that entry is
// written. The same open archive then has to go on serving the other entries.
TEST_P(ZipReaderDataDamage, FailsThatEntryOnly)
{
    const testsupport::TempDir temp;
    Opened ours = openOurs(fixture(temp, GetParam().kind));
    ASSERT_TRUE(ours.archive) << "left to libarchive";
    const QString key = QString::fromLatin1(GetParam().entry);
    try {
        write(*ours.archive, named(*ours.archive, key));
        ADD_FAILURE() << "the damaged entry was written";
    } catch (const formats::Error& error) {
        const std::string what = error.what();
        // With 0 as its second argument rfind tries only the very start, so this checks that the
        // message begins with the prefix.
        EXPECT_EQ(what.rfind("cannot write \"" + key.toStdString() + "\": ", 0), 0u) << what;
        EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
    }
    // Runs after the failure on purpose: the failed write must leave nothing behind that spoils
    // later reads.
    for (const auto& [name, content] : plainContents().asKeyValueRange()) {
        if (name != key) {
            EXPECT_TRUE(write(*ours.archive, named(*ours.archive, name)) == content) << name.toStdString();
        }
    }
}

// All these kinds have to hold the plain contents apart from the damage, since the test compares
// their other entries with plainContents().
INSTANTIATE_TEST_SUITE_P(
    Table, ZipReaderDataDamage,
    ::testing::Values(DataDamageRow{"crc-wrong", "a.txt", "the data is damaged: its CRC does not match"},
                      DataDamageRow{"stored-crc-wrong", "dir/b.bin", "the data is damaged: its CRC does not match"},
                      DataDamageRow{"size-high-entry", "a.txt", "shorter than its recorded size"},
                      DataDamageRow{"size-low-entry", "a.txt", "longer than its recorded size"},
                      DataDamageRow{"compressed-short", "a.txt", "its Deflate stream ends early"}),
    [](const auto& info) {
        std::string name = info.param.kind;
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

// ---------------------------------------------------------------------------
// Damage to the directory itself, and what our reader does not read: the
// result through the public path is what libarchive alone gives, an error or
// the same entries and contents.

using Outcome = std::variant<std::string, QMap<QString, QByteArray>>;  // error or contents

// Every formats::Error becomes the same string, so two readers that both fail count as equal
// whatever their messages say. The archive is used without a check for null, so the opener has to
// give one or throw, which rules out openZip here.
Outcome outcome(const QString& path, const Opener& opener)
{
    try {
        Opened opened = openWith(path, opener);
        return files(*opened.archive);
    } catch (const formats::Error&) {
        return std::string("formats::Error");
    }
}

class ZipReaderLeavesAlone : public ::testing::TestWithParam<const char*> {};

// Reads the archive once with libarchive alone and once through formats::open, and wants the same
// outcome, be it an error or contents.
TEST_P(ZipReaderLeavesAlone, ReadsAsLibarchiveAloneDoes)
{
    const testsupport::TempDir temp;
    const QString path = fixture(temp, GetParam());
    const Outcome before =
        outcome(path, [](storage::InputStream& in) { return formats::libarchive::open(Format::Zip, in, {}); });
    const Outcome now = outcome(path, [](storage::InputStream& in) { return formats::open(Format::Zip, in); });
    // Compared with == inside EXPECT_TRUE, which keeps whole file contents out of the failure
    // message and says instead which side changed.
    EXPECT_TRUE(before == now) << (std::holds_alternative<std::string>(before) ? "libarchive fails, now it reads"
                                                                             : "libarchive reads, now it differs");
    // Our reader has to decline by giving null. An exception from it would fail the test too,
    // because nothing here catches one.
    EXPECT_FALSE(openOurs(path).archive) << "our reader took a damaged directory";
}

INSTANTIATE_TEST_SUITE_P(Table, ZipReaderLeavesAlone,
                         ::testing::Values("count-high", "count-low", "offset-outside", "offset-low", "size-high",
                                           "cut-central", "local-signature", "local-offset-outside",
                                           "unicode-path-wrong-crc"),
                         [](const auto& info) {
                             // Without the dashes, which googletest does not accept in test names:
                             // "count-high" becomes "counthigh".
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
