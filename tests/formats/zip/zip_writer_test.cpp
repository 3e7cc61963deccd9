/*
 * Checks the archives that ZipWriter makes, and how it refuses and fails. In-memory sources go
 * through pack or Packing, the resulting bytes are put in a temporary folder, and Python and
 * bsdtar read them back to compare names, sizes, hashes and times with the sources. Where a tool
 * would hide a detail, the tests read header fields straight from the bytes. Packing keeps its
 * streams reachable, so tests can make one fail, have it state a wrong size, or show that it was
 * not read. Tests that compare bytes or lengths between runs fix the clock, because entries carry
 * the time of writing.
 */
#include "formats/error.h"
#include "formats/zip/zip_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"
#include "zip_inspect.h"
#include "zip_test_data.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using formats::ZipWriter;
using formats::ZipWriterOptions;
using testsupport::sha256Hex;
using testsupport::TempDir;
using namespace ziptest;

namespace {

// Bit 11 of an entry's general purpose flags, which marks its name as UTF-8.
constexpr int kFlagUtf8 = 0x0800;
constexpr int kMethodDeflate = 8;
constexpr int kZip64ExtraId = 0x0001;

// The fixed default name means that a second archive in the same folder needs a name of its own.
QString writeZip(const TempDir& dir, const QByteArray& bytes, const QString& name = "out.zip")
{
    return dir.write(name, bytes);
}

// Lowest byte first, so 50 4B 03 04 reads as 0x04034b50. The last byte is cast before its shift
// because an int would overflow from 0x80 up. Nothing checks the range: four bytes have to exist
// from the given offset.
std::uint32_t le32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

// Unsigned bytes matter here, as a signed 0xFF would spread its sign over the high byte.
std::uint16_t le16(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint16_t(p[0] | (p[1] << 8));
}

const QByteArray kZip64EndSignature("PK\x06\x06", 4);

// Sets TZ for one test, so that local time differs from UTC in a known way.
class ScopedTimeZone {
public:
    // Changes the environment of the whole process, so the object has to live for as long as the
    // test depends on local time.
    explicit ScopedTimeZone(const char* zone)
    {
        // The value is copied, because the pointer from getenv may no longer hold after setenv.
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Runs also when an assertion ends the test early, so later tests get the zone they started
    // with. The last tzset makes the C library take up the restored value.
    ~ScopedTimeZone()
    {
        if (hadOld_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string old_;
    // Tells a TZ that was not set from one set to an empty string, which mean different things to
    // the C library.
    bool hadOld_ = false;
};

// What libarchive's streaming reader extracts from the archive fed through a
// pipe: it walks local headers and data descriptors, not the central directory.
std::map<QString, QString> bsdtarExtract(const TempDir& dir, const QString& zipPath)
{
    // The folder name is fixed, so use this once for each TempDir; a second archive would be
    // unpacked among the files of the first.
    const QString target = dir.file("bsdtar-out");
    QDir().mkpath(target);
    const auto run = testsupport::runTool("bsdtar", {"-xf", "-", "-C", target}, {}, testsupport::readAll(zipPath));
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that gives one back.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Sorted by path, so the order in the archive is lost here; bsdtarNames is what checks that.
    std::map<QString, QString> result;
    for (const QString& relative : testsupport::listFiles(target)) {
        result[relative] = testsupport::sha256OfFile(target + "/" + relative);
    }
    return result;
}

} // namespace

TEST(ZipWriterArchives, MixedEntriesReadBackThroughEveryToolInTheOrderAdded)
{
    // The sizes lie at and just past whole MiB, where an error in splitting the data would show,
    // and several entries are empty. Zeta.txt stands first and Beta.TXT last, so a writer that
    // sorted its entries would be caught.
    const std::vector<Source> sources = {
        {"Zeta.txt", proseText(5000, 1)},
        {"alpha/readme.txt", proseText(20000, 2)},
        {"docs/Ünïcødé – notes.txt", proseText(700, 3)},
        {QString::fromUtf8("данные/日本語/файл.bin"), randomBytes(3000, 4)},
        {QString::fromUtf8("emoji \xF0\x9F\x98\x80/smile.txt"), "smile\n"},
        {"empty.txt", {}},
        {"deep/a/b/c/empty-too", {}},
        {"random/mid.bin", randomBytes(3 * kMiB + 512 * 1024, 5)},
        {"text/large.txt", proseText(5 * kMiB + 17, 6)},
        {"edge/exactly-one-block.bin", randomBytes(kMiB, 7)},
        {"edge/one-block-and-a-byte.bin", randomBytes(kMiB + 1, 8)},
        {"edge/exactly-two-blocks.txt", proseText(2 * kMiB, 9)},
        {"Beta.TXT", "last\n"},
    };
    TempDir dir;
    // No fixed clock here: the real time is taken before and after, and each entry's times have to
    // fall between the two.
    const auto before = std::chrono::system_clock::now();
    const QByteArray bytes = pack(sources);
    const auto after = std::chrono::system_clock::now();
    const QString path = writeZip(dir, bytes);

    const Inspected zip = inspectWithPython(path);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), sources.size());
    const std::int64_t from = std::chrono::system_clock::to_time_t(before);
    const std::int64_t to = std::chrono::system_clock::to_time_t(after);
    QStringList names;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const InspectedEntry& entry = zip.entries[i];
        SCOPED_TRACE(sources[i].key.toStdString());
        names << sources[i].key;
        EXPECT_EQ(entry.name, sources[i].key);
        // Set on every entry, also where the name is plain ASCII.
        EXPECT_EQ(entry.flags & kFlagUtf8, kFlagUtf8);
        // Deflate is expected even for random data and for empty entries; the writer does not
        // switch to storing them.
        EXPECT_EQ(entry.method, kMethodDeflate);
        EXPECT_EQ(entry.size, std::uint64_t(sources[i].data.size()));
        EXPECT_EQ(entry.sha256, sha256Hex(sources[i].data));
        // Nothing here is large: no Zip64 anywhere.
        EXPECT_EQ(entry.versionNeeded, 20);
        EXPECT_EQ(entry.centralExtras.count(kZip64ExtraId), 0u);
        // DOS time keeps even seconds only.
        const std::int64_t dosTime = localSeconds(entry.dateTime);
        // Seconds are stored halved, so an odd one loses 1. An entry written at second 7 reads
        // back as 6, which can be one less than the start.
        EXPECT_GE(dosTime, from - 1);
        EXPECT_LE(dosTime, to);
        const std::int64_t unixTime = extendedTime(entry);
        EXPECT_GE(unixTime, from);
        EXPECT_LE(unixTime, to);
        // Both stamps come from the same moment, so they differ by 0 or by the 1 second lost to
        // rounding.
        EXPECT_LE(unixTime - dosTime, 1);
        EXPECT_GE(unixTime - dosTime, 0);
    }
    // Searches all the bytes, since a Zip64 end record would not show in the entries checked
    // above.
    EXPECT_FALSE(bytes.contains(kZip64EndSignature));
    expectToolsAccept(path);
    // The order of the names as bsdtar lists them is the order in which they were added.
    EXPECT_EQ(bsdtarNames(path), names);

    std::map<QString, QString> expected;
    for (const Source& source : sources) {
        expected[source.key] = sha256Hex(source.data);
    }
    EXPECT_EQ(bsdtarExtract(dir, path), expected);
}

TEST(ZipWriterArchives, AnArchiveWithoutEntriesIsJustTheEndRecord)
{
    TempDir dir;
    const QByteArray bytes = pack({});
    // The signature and 18 zero bytes, 22 in all: every count, size and offset is zero and there
    // is no comment.
    EXPECT_EQ(bytes, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    const QString path = writeZip(dir, bytes);
    const Inspected zip = inspectWithPython(path);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    EXPECT_TRUE(zip.entries.empty());
    expectToolsAccept(path, false);
}

TEST(ZipWriterArchives, TheBytesDoNotDependOnTheNumberOfThreadsOrHowTheStreamsAreRead)
{
    std::vector<Source> sources;
    // Many small entries, from 50 to 11113 bytes, come before large ones that take several blocks,
    // so that several threads have work of uneven length whose results must still come out in
    // order.
    for (int i = 0; i < 300; ++i) {
        sources.push_back({QString("small/%1.txt").arg(i, 3, 10, QChar('0')), proseText(50 + i * 37, 100 + i)});
    }
    sources.push_back({"big/random-a.bin", randomBytes(2 * kMiB + 12345, 11)});
    sources.push_back({"big/text.txt", proseText(6 * kMiB + 3, 12)});
    sources.push_back({"big/empty", {}});
    sources.push_back({"big/random-b.bin", randomBytes(kMiB + 7, 13)});

    // Builds the same archive anew each time. The fixed clock is needed because a differing
    // timestamp alone would make the bytes differ.
    const auto packWith = [&sources](unsigned threads, std::size_t maxRead) {
        ZipWriterOptions options;
        options.threads = threads;
        options.clock = fixedMoment;
        Packing packing(options);
        for (const Source& source : sources) {
            packing.add(source.key, source.data).maxRead = maxRead;
        }
        return packing.save();
    };
    // One thread and unrestricted reads give the bytes that every other run has to match.
    const QByteArray reference = packWith(1, 0);
    for (const unsigned threads : {2u, 3u, 8u, 16u}) {
        // EXPECT_TRUE around the comparison keeps megabytes of archive out of the failure message.
        EXPECT_TRUE(packWith(threads, 0) == reference) << threads << " threads";
    }
    EXPECT_TRUE(packWith(4, 4097) == reference) << "short reads";

    TempDir dir;
    const QString path = writeZip(dir, reference);
    const Inspected zip = inspectWithPython(path);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), sources.size());
    // Equal bytes only show that the runs agree with each other, so the reference itself is read
    // back as well.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(zip.entries[i].sha256, sha256Hex(sources[i].data)) << sources[i].key.toStdString();
    }
    expectToolsAccept(path);
}

TEST(ZipWriterArchives, EachEntryIsStampedWithTheLocalTimeAtWhichItIsWritten)
{
    // Five and a half hours east of UTC, without needing time-zone data.
    ScopedTimeZone zone("VLM-5:30");
    // 22:13:20 UTC, which is 03:43:20 on the next day in this zone, so the date has to move along
    // with the hour. The second is even, as DOS time requires.
    const std::time_t start = 1'700'000'000;
    int calls = 0;
    ZipWriterOptions options;
    options.threads = 4;
    // Each call moves on by 2 seconds, the smallest step DOS time can show, so entry i has to
    // carry start + 2 * i.
    options.clock = [&calls, start] { return std::chrono::system_clock::from_time_t(start + 2 * calls++); };
    const std::vector<Source> sources = {
        {"one.txt", "1"}, {"two.bin", randomBytes(2 * kMiB + 5, 21)}, {"three.txt", {}}, {"four.txt", "4"}};
    TempDir dir;
    const QString path = writeZip(dir, pack(sources, options));
    // One call for each entry, the empty one included. A second call for any entry would also
    // shift the times of all that follow.
    EXPECT_EQ(calls, int(sources.size()));

    const Inspected zip = inspectWithPython(path);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::time_t moment = start + 2 * std::time_t(i);
        // The offset is added by hand, 19800 seconds, and the sum broken up as UTC. The expected
        // time therefore does not rest on the zone conversion being tested.
        const std::time_t shifted = moment + 5 * 3600 + 30 * 60;
        std::tm wall {};
        ::gmtime_r(&shifted, &wall);
        // struct tm counts years from 1900 and months from 0.
        const std::vector<int> expected = {wall.tm_year + 1900, wall.tm_mon + 1, wall.tm_mday,
                                           wall.tm_hour,        wall.tm_min,     wall.tm_sec};
        EXPECT_EQ(zip.entries[i].dateTime, expected) << i;
        // The extended timestamp holds the moment in UTC, so the zone must not affect it.
        EXPECT_EQ(extendedTime(zip.entries[i]), moment) << i;
    }
}

// Two keys added in this order, and whether the second has to be refused.
struct KeyPair {
    const char* first;
    const char* second;
    bool refused;
};

class ZipWriterKeys : public ::testing::TestWithParam<KeyPair> {};

// Keys are compared exactly, without folding case or normalizing. A refusal comes from the add
// itself, not later from save, and leaves the first entry in place.
TEST_P(ZipWriterKeys, OnlyASecondKeyExactlyEqualToAnEarlierOneIsRefusedAtOnce)
{
    const QString first = QString::fromUtf8(GetParam().first);
    const QString second = QString::fromUtf8(GetParam().second);
    // Case-only pairs are two files on a case-sensitive file system; the table must agree.
    ASSERT_EQ(first == second, GetParam().refused);

    ZipWriterOptions options;
    options.clock = fixedMoment;
    Packing packing(options);
    packing.add(first, "first");
    if (GetParam().refused) {
        EXPECT_THROW(packing.add(second, "second"), formats::Error);
        // The stream made for the refused key is still kept under its number, so it can be asked
        // whether anything read it.
        EXPECT_EQ(packing.stream(1).reads, 0);
        EXPECT_EQ(packing.writer.entryCount(), 1u);
    } else {
        packing.add(second, "second");
    }
    const QByteArray bytes = packing.save();
    // After the save the second stream has been read if its key was accepted, and otherwise not at
    // all.
    EXPECT_EQ(packing.stream(1).reads > 0, !GetParam().refused);

    TempDir dir;
    const Inspected zip = inspectWithPython(writeZip(dir, bytes));
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), GetParam().refused ? 1u : 2u);
    EXPECT_EQ(zip.entries[0].name, first);
    EXPECT_EQ(zip.entries[0].sha256, sha256Hex("first"));
}

// Many of the accepted pairs differ only in case, among them some that simple comparisons get
// wrong: the final sigma, the Kelvin sign whose lower case is a plain k, and letters that take two
// UTF-16 units each. The others differ by a space, a letter or a separator.
INSTANTIATE_TEST_SUITE_P(Pairs, ZipWriterKeys,
                         ::testing::Values(KeyPair {"report.txt", "report.txt", true},
                                           KeyPair {"Dir/File.txt", "Dir/File.txt", true},
                                           KeyPair {"Привет.txt", "Привет.txt", true},
                                           KeyPair {"report.txt", "REPORT.TXT", false},
                                           KeyPair {"Dir/File.txt", "dir/file.TXT", false},
                                           KeyPair {"Index.html", "index.html", false},
                                           KeyPair {"Привет.txt", "ПРИВЕТ.TXT", false},
                                           KeyPair {"Ärger", "äRGER", false},
                                           KeyPair {"ΟΔΟΣ", "οδος", false},
                                           KeyPair {"Kelvin-\u212A", "kelvin-k", false},
                                           KeyPair {"\U00010400.txt", "\U00010428.TXT", false},
                                           KeyPair {"report.txt", "report.txt ", false},
                                           KeyPair {"report.txt", "report.text", false},
                                           KeyPair {"a/b.txt", "a_b.txt", false},
                                           KeyPair {"Dir/File.txt", "Dir/Files.txt", false}));

TEST(ZipWriterKeys, MalformedKeysAndMissingStreamsAreRefusedWithoutReadingAnything)
{
    // Names that are empty, absolute, end in a slash or have empty, "." or ".." parts, and names a
    // ZIP cannot carry well: a zero character, half a surrogate pair, which has no UTF-8 form, and
    // 70000 characters, where the length field holds at most 65535.
    const std::vector<QString> bad = {
        QString(),
        "/absolute.txt",
        "folder/",
        "a//b.txt",
        "./a.txt",
        "a/../b.txt",
        "..",
        "a/.",
        QString("nul") + QChar(u'\0') + "in-name",
        QString("lone") + QChar(char16_t(0xD800)) + "surrogate",
        QString(70000, u'x'),
    };
    Packing packing;
    for (const QString& key : bad) {
        EXPECT_THROW(packing.add(key, "data"), formats::Error) << key.left(20).toStdString();
    }
    // Goes to the writer directly with a good key, so the missing stream is the only reason to
    // refuse it.
    EXPECT_THROW(packing.writer.addEntry("fine.txt", nullptr), formats::Error);
    EXPECT_EQ(packing.writer.entryCount(), 0u);
    // Each refused add has left its stream behind under the same number, in the order of the list.
    for (std::size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(packing.stream(i).reads, 0);
    }
    // A refused key leaves the archive usable.
    packing.add("fine.txt", "data");
    EXPECT_EQ(packing.writer.entryCount(), 1u);
}

TEST(ZipWriterLifetime, SaveIsOnceAndNothingIsAcceptedAfterItOrAfterClose)
{
    {
        Packing packing;
        packing.add("a.txt", "a");
        MemoryOutputStream out;
        packing.writer.save(out);
        // Closing the output is left to the caller; save only writes to it.
        EXPECT_FALSE(out.closed);
        // A second save is an error even to the same output, and so is adding an entry after the
        // first.
        EXPECT_THROW(packing.writer.save(out), formats::Error);
        EXPECT_THROW(packing.add("b.txt", "b"), formats::Error);
    }
    {
        Packing packing;
        packing.add("a.txt", "a");
        packing.writer.close();
        // Closing twice is allowed and does nothing more.
        packing.writer.close();
        // Closing drops the entries that were added.
        EXPECT_EQ(packing.writer.entryCount(), 0u);
        MemoryOutputStream out;
        EXPECT_THROW(packing.writer.save(out), formats::Error);
        // The refusal comes before the first byte, so the output stays untouched.
        EXPECT_TRUE(out.bytes.isEmpty());
        EXPECT_THROW(packing.add("b.txt", "b"), formats::Error);
    }
    // The values just outside Deflate's levels 1 to 9; the constructor itself refuses them.
    for (const int level : {0, 10}) {
        ZipWriterOptions options;
        options.level = level;
        EXPECT_THROW(ZipWriter {options}, formats::Error) << level;
    }
}

// The parameter is the offset in the second of three streams at which reading fails.
class ZipWriterReadFailures : public ::testing::TestWithParam<qsizetype> {};

TEST_P(ZipWriterReadFailures, AStreamThatFailsMakesTheSaveFailAndNothingAfterItIsRead)
{
    ZipWriterOptions options;
    options.threads = 4;
    Packing packing(options);
    // Two full MiB come first, so the failure happens with four threads and earlier data already
    // under way.
    packing.add("before.bin", randomBytes(2 * kMiB, 31));
    MemoryInputStream& failing = packing.add("broken/file.bin", randomBytes(3 * kMiB, 32));
    failing.failAt = GetParam();
    packing.add("after.txt", proseText(1000, 33));
    MemoryOutputStream out;
    try {
        packing.writer.save(out);
        ADD_FAILURE() << "save did not fail";
    } catch (const formats::Error& error) {
        // The message has to name the entry that failed, since one save reads many streams.
        EXPECT_NE(std::string(error.what()).find("broken/file.bin"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(out.closed);
    // Having threads to spare must not make the writer read ahead into the next entry.
    EXPECT_EQ(packing.stream(2).reads, 0);
}

// At the very start, within the first MiB, exactly on its end, and inside the third, which is the
// last of this 3 MiB stream.
INSTANTIATE_TEST_SUITE_P(Offsets, ZipWriterReadFailures,
                         ::testing::Values(qsizetype(0), qsizetype(1000), kMiB, 2 * kMiB + 100));

// The parameter is the offset in the output at which writing fails.
class ZipWriterWriteFailures : public ::testing::TestWithParam<qsizetype> {};

TEST_P(ZipWriterWriteFailures, AnOutputThatFailsMakesTheSaveFail)
{
    // Used for both packings, so that with the clock fixed they would give the same bytes, and
    // offsets measured in the first hold for the second.
    const auto makePacking = [](Packing& packing) {
        for (int i = 0; i < 20; ++i) {
            packing.add(QString("small-%1.txt").arg(i), proseText(3000, 40 + i));
        }
        packing.add("large.bin", randomBytes(4 * kMiB, 61));
    };
    ZipWriterOptions options;
    options.threads = 3;
    options.clock = fixedMoment;
    Packing whole(options);
    makePacking(whole);
    // A complete save is needed first, because offsets counted from the end depend on the
    // archive's length: -1 becomes total - 1, the last byte.
    const qsizetype total = whole.save().size();

    // Below zero counts from the end of the archive.
    const qsizetype failAt = GetParam() >= 0 ? GetParam() : total + GetParam();
    Packing packing(options);
    makePacking(packing);
    MemoryOutputStream out;
    out.failAt = failAt;
    EXPECT_THROW(packing.writer.save(out), formats::Error);
    // Nothing may arrive beyond the point of failure; fewer bytes are fine.
    EXPECT_LE(out.bytes.size(), failAt);
}

// The first header, a small entry, the large one, the central directory and
// the last byte of the end record.
INSTANTIATE_TEST_SUITE_P(Offsets, ZipWriterWriteFailures,
                         ::testing::Values(qsizetype(0), qsizetype(10), qsizetype(5000), 2 * kMiB,
                                           qsizetype(-500), qsizetype(-1)));

// How many bytes the stream really holds and how many it claims to hold.
struct StatedSize {
    qsizetype actual;
    std::uint64_t stated;
    bool zip64Local;  // what the header can promise before the end is seen
};

class ZipWriterStatedSizes : public ::testing::TestWithParam<StatedSize> {};

TEST_P(ZipWriterStatedSizes, SizesAndCrcAreThoseOfTheBytesReadWhateverTheStreamClaims)
{
    const QByteArray data = randomBytes(GetParam().actual, 71);
    Packing packing;
    // Set after add has returned, which works because the writer asks for the size only while
    // saving.
    packing.add("changing.bin", data).statedSize = GetParam().stated;
    packing.add("next.txt", "next\n");
    const QByteArray bytes = packing.save();

    // The first local header: version needed and the 32-bit size fields.
    ASSERT_EQ(le32(bytes, 0), 0x04034b50u);
    // Offset 4 is the version needed to extract: 45 stands for 4.5, which Zip64 requires, and 20
    // for 2.0.
    EXPECT_EQ(le16(bytes, 4), GetParam().zip64Local ? 45 : 20);
    // Offset 22 is the uncompressed size. All ones there sends readers to the Zip64 extra field
    // for the real value.
    EXPECT_EQ(le32(bytes, 22) == 0xFFFFFFFFu, GetParam().zip64Local);

    TempDir dir;
    const QString path = writeZip(dir, bytes);
    const Inspected zip = inspectWithPython(path);
    ASSERT_TRUE(zip.ok) << zip.error.toStdString();
    ASSERT_EQ(zip.entries.size(), 2u);
    EXPECT_EQ(zip.entries[0].size, std::uint64_t(data.size()));
    EXPECT_EQ(zip.entries[0].sha256, sha256Hex(data));
    // The entry behind the changed one shows that a reader finds where the first one really ends.
    EXPECT_EQ(zip.entries[1].sha256, sha256Hex("next\n"));
    expectToolsAccept(path);
    const std::map<QString, QString> expected = {{"changing.bin", sha256Hex(data)},
                                                 {"next.txt", sha256Hex("next\n")}};
    EXPECT_EQ(bsdtarExtract(dir, path), expected);
}

// The 100 bytes stated as 5 GiB get a plain header because their end is seen before the header is
// written, while the longer streams are judged by their claim. 0xFFFFFFFF would fit in 32 bits,
// but that value is the Zip64 marker itself, so it needs Zip64 too.
INSTANTIATE_TEST_SUITE_P(Cases, ZipWriterStatedSizes,
                         ::testing::Values(StatedSize {3 * kMiB + 5, 0, false},
                                           StatedSize {2 * kMiB, kMiB, false},
                                           StatedSize {3 * kMiB + 5, std::uint64_t(10) << 30, true},
                                           StatedSize {100, std::uint64_t(5) << 30, false},
                                           StatedSize {kMiB + 1, 0xFFFFFFFFull, true}));

TEST(ZipWriterArchives, MoreThan65535EntriesGetTheZip64EndRecords)
{
    constexpr int count = 70000;
    std::vector<Source> sources;
    sources.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Folder and file number are padded with zeros, so 12345 gives "d12/f12345.txt". The
        // Python script below builds the same names and has to change along with this.
        sources.push_back({QString("d%1/f%2.txt").arg(i / 1000, 2, 10, QChar('0')).arg(i, 5, 10, QChar('0')),
                           QByteArray::number(i)});
    }
    const QByteArray bytes = pack(sources);

    // The classic end record says "see Zip64"; the Zip64 one has the count.
    const qsizetype end = bytes.size() - 22;
    // The end record is 22 bytes when there is no archive comment, so it starts exactly that far
    // from the end.
    ASSERT_EQ(le32(bytes, end), 0x06054b50u);
    // Offsets 8 and 10 hold the entries on this disk and in total, both 16 bits wide, so both
    // carry the marker.
    EXPECT_EQ(le16(bytes, end + 8), 0xFFFF);
    EXPECT_EQ(le16(bytes, end + 10), 0xFFFF);
    // The Zip64 locator is 20 bytes long and stands right before the classic end record.
    const qsizetype locator = end - 20;
    ASSERT_EQ(le32(bytes, locator), 0x07064b50u);
    // The locator gives the position of the Zip64 end record in 64 bits at offset 8. The low half
    // is enough, as this archive is far below 4 GiB.
    const qsizetype zip64End = qsizetype(le32(bytes, locator + 8));
    ASSERT_EQ(bytes.mid(zip64End, 4), kZip64EndSignature);
    // The total number of entries is a 64-bit field at offset 32, again read by its low half.
    EXPECT_EQ(le32(bytes, zip64End + 32), std::uint32_t(count));

    // Too many entries to hand over one by one: python checks them itself.
    const char* const script = R"PY(
import sys, zipfile
count = bad = 0
with zipfile.ZipFile(sys.argv[1]) as archive:
    for i, info in enumerate(archive.infolist()):
        count += 1
        name = "d%02d/f%05d.txt" % (i // 1000, i)
        # The only extra is the 9-byte timestamp: no entry has Zip64 fields.
        if (info.filename != name or not info.flag_bits & 0x800 or info.compress_type != 8
                or len(info.extra) != 9 or archive.read(info) != str(i).encode()):
            bad += 1
print(count, bad)
)PY";
    TempDir dir;
    const QString path = writeZip(dir, bytes);
    const QByteArray verdict = testsupport::mustRun("python3", {"-c", script, path}).trimmed();
    // The script prints how many entries it saw and how many were wrong, so "70000 0" also rules
    // out a list that is too short.
    EXPECT_EQ(verdict, QByteArray::number(count) + " 0");
    expectToolsAccept(path);
}
