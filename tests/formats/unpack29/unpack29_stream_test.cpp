// The RAR 2.9-4.x decompressor on hand-made streams: the codes, the solid
// hand-over between entries, exact output size, and the ways a stream can be
// damaged or end too early.

#include "formats/error.h"
#include "formats/rar/unpack29.h"
#include "sample_decode.h"
#include "stream_writer.h"

#include <gtest/gtest.h>

#include <string>

using namespace unpack29test;
using formats::rar::Decoder;

namespace {

// Streams are put together bit by bit, run through the decoder, and checked for exact bytes or for
// a fragment of the error text. decodeOnce makes a fresh decoder per stream, so its callers share
// no state; the solid tests instead keep one decoder and pass it to decodeAll twice, which is how
// window and tables reach the second entry. Damage cases are rows of packed bytes, declared size
// and message fragment, which errorOf turns into a string to search.
constexpr std::size_t kWindow = 0x10000;

QByteArray decodeAll(Decoder& decoder, const QByteArray& packed, std::uint64_t size, bool solid = false)
{
    MemoryInput input(packed);
    CollectingOutput output;
    decoder.decode(input, size, output, solid);
    // One read that finds the input ended is allowed, a second is not. When decode throws, this
    // check is skipped.
    EXPECT_LE(input.readsAfterEnd(), 1);
    return output.data;
}

QByteArray decodeOnce(const QByteArray& packed, std::uint64_t size)
{
    auto decoder = formats::rar::makeUnpack29(kWindow);
    return decodeAll(*decoder, packed, size);
}

std::string errorOf(const QByteArray& packed, std::uint64_t size)
{
    try {
        decodeOnce(packed, size);
    } catch (const formats::Error& e) {
        return e.what();
    }
    // Holds none of the fragments in damageCases(), so a stream that decodes by mistake fails the
    // search there.
    return "no error";
}

TEST(Unpack29Stream, LiteralsMatchesAndRepeats)
{
    // The output grows to 4, 10, 16, 19, 23 and then 27 bytes. The last match reaches back 0x2400
    // = 9216 bytes with only 23 written, hence the four zeros.
    StreamWriter w;
    w.tables();
    w.literals("abcd");
    w.match(6, 3);         // bcdbcd
    w.repeatLast();        // bcdbcd again
    w.match(3, 1);         // ddd
    // Index 1 is the distance before the latest one: the latest is 1, the one before it 3. The
    // repeat in between must not have added a second 3 in front of them in a way that shifts this.
    w.oldDistance(1, 4);   // distance 3 again: ddd d
    w.match(4, 0x2400);    // far back (zeros before the start), one length bonus
    w.endOfFile();
    EXPECT_EQ(decodeOnce(w.bytes(), 27), QByteArray("abcdbcdbcdbcdbcdddddddd") + QByteArray(4, '\0'));
}

TEST(Unpack29Stream, KeptTableAndNewTableMidStream)
{
    StreamWriter w;
    w.tables();
    w.literals("xy");
    w.newTablesHere();
    // These lengths are coded against the table from the first block, so the block only decodes if
    // that table is still remembered. The match after it also needs the window to survive the
    // table change.
    w.tables(true);
    w.match(4, 2);
    w.endOfFile();
    EXPECT_EQ(decodeOnce(w.bytes(), 6), QByteArray("xyxyxy"));
}

TEST(Unpack29Stream, OutputStopsExactlyAtTheSize)
{
    StreamWriter w;
    w.tables();
    w.literals("abc");
    // Would bring the output to 13 bytes; a declared size of 5 must cut the copy after its second
    // byte.
    w.match(10, 3);
    w.endOfFile();
    EXPECT_EQ(decodeOnce(w.bytes(), 5), QByteArray("abcab"));
    EXPECT_EQ(decodeOnce(w.bytes(), 0), QByteArray());
}

TEST(Unpack29Stream, SolidEntriesShareWindowAndTables)
{
    for (const bool newTables : {false, true}) {
        SCOPED_TRACE(newTables ? "new tables for the second entry" : "tables carried over");
        StreamWriter first;
        first.tables();
        first.literals("hello");
        // The flag tells the decoder whether the next entry opens with a table block, so it has to
        // agree with whether second.tables() is called below.
        first.endOfFile(newTables);
        StreamWriter second;
        if (newTables) {
            second.tables();
        }
        // Copies the five bytes the first entry left in the window; the second stream holds no
        // "hello" itself.
        second.match(5, 5);
        second.literals("!");
        second.endOfFile();

        auto decoder = formats::rar::makeUnpack29(kWindow);
        EXPECT_EQ(decodeAll(*decoder, first.bytes(), 5), QByteArray("hello"));
        EXPECT_EQ(decodeAll(*decoder, second.bytes(), 6, true), QByteArray("hello!"));
    }
}

TEST(Unpack29Stream, NonSolidEntrySeesNothingOfTheOneBefore)
{
    StreamWriter first;
    first.tables();
    first.literals("secret");
    first.endOfFile();
    StreamWriter second;
    second.tables();
    // Distance 6 points exactly at where "secret" would lie if the reused decoder kept its window;
    // zeros prove it was cleared.
    second.match(6, 6);
    second.endOfFile();

    auto decoder = formats::rar::makeUnpack29(kWindow);
    decodeAll(*decoder, first.bytes(), 6);
    EXPECT_EQ(decodeAll(*decoder, second.bytes(), 6), QByteArray(6, '\0'));
}

TEST(Unpack29Stream, SolidEntryAfterADamagedOneIsRefused)
{
    StreamWriter first;
    first.tables();
    first.literals("hello");
    auto decoder = formats::rar::makeUnpack29(kWindow);
    // Five bytes of a declared 50 and no end-of-file code: the input runs out and the decode
    // throws halfway.
    EXPECT_THROW(decodeAll(*decoder, first.bytes(), 50), formats::Error);
    StreamWriter second;
    second.match(5, 5);
    second.endOfFile();
    // The second stream relies on the first one's tables and window, which a failed decode leaves
    // incomplete, so it must throw instead of giving out bytes.
    EXPECT_THROW(decodeAll(*decoder, second.bytes(), 5, true), formats::Error);
}

TEST(Unpack29Stream, BytesAfterTheEndOfFileCodeAreIgnored)
{
    StreamWriter w;
    w.tables();
    w.literals("data");
    w.endOfFile();
    EXPECT_EQ(decodeOnce(w.bytes() + QByteArray(15, '\x5A'), 4), QByteArray("data"));
    // Without an end-of-file code the entry is complete once its size is
    // reached; what follows (AES padding) does not make it fail.
    StreamWriter open;
    open.tables();
    open.literals("data");
    EXPECT_EQ(decodeOnce(open.bytes() + QByteArray("\xFF\x13\x80\x00\x7F", 5), 4), QByteArray("data"));
}

struct DamageCase {
    const char* name;
    QByteArray packed;
    std::uint64_t size;
    const char* message; // part of the expected error
};

// Builds the start of a PPMd block, whose flags byte has its top bit set. A negative maxMB leaves
// out the size byte, and the 32 zero bits give the decoder something to read on with.
QByteArray ppmHeader(std::uint8_t flags, int maxMB)
{
    BitWriter w;
    w.byte(flags);
    if (maxMB >= 0) {
        w.byte(static_cast<std::uint8_t>(maxMB));
    }
    w.put(0, 32);
    return w.bytes();
}

// Places the record between two runs of four literals. The cases declare 8 bytes, so the decoder
// has to get past the record to finish and cannot stop before it.
QByteArray withFilter(std::uint8_t firstByte, const QByteArray& record)
{
    StreamWriter w;
    w.tables();
    w.literals("abcd");
    w.filterRecord(firstByte, record);
    w.literals("efgh");
    w.endOfFile();
    return w.bytes();
}

QByteArray unknownProgramRecord()
{
    RecordWriter r;
    r.number(0);  // program number: restart numbering, new program
    r.number(0);  // block start
    r.number(4);  // block length
    r.number(4);  // code size
    // The first byte is the XOR of the others: 0x01 ^ 0x02 ^ 0x04 = 0x07. That gets the record
    // past the check, so the refusal comes from the unknown code itself.
    for (const std::uint8_t b : {0x07, 0x01, 0x02, 0x04}) { // valid check byte, unknown code
        r.put(b, 8);
    }
    return r.bytes();
}

std::vector<DamageCase> damageCases()
{
    std::vector<DamageCase> cases;
    {
        StreamWriter w;
        w.tables();
        // Nine bytes against a declared 1000, with no end-of-file code, so the input itself runs
        // dry.
        w.literals("only four");
        cases.push_back({"input ends before the size", w.bytes(), 1000, "ends"});
    }
    {
        StreamWriter w;
        w.tables();
        w.literals("abc");
        w.endOfFile();
        cases.push_back({"end-of-file code before the size", w.bytes(), 10, "ends before"});
    }
    cases.push_back({"no data at all", QByteArray(), 10, "ends"});
    {
        BitWriter w;
        w.put(0, 2);
        // Twenty symbols of length 5 get the codes 0 to 19 in order, so the 16 written below in
        // five bits is symbol 16.
        for (int i = 0; i < 20; ++i) {
            w.put(5, 4);
        }
        w.put(16, 5); // repeat the previous length, but there is none
        w.put(0, 3);
        cases.push_back({"length repeat at the start of a table", w.bytes(), 1, "table is damaged"});
    }
    cases.push_back({"PPMd order 1", ppmHeader(0xA0, 0), 1, "model order"});
    cases.push_back({"PPMd block without a model", ppmHeader(0x82, -1), 1, "never started"});
    cases.push_back({"non-standard filter program", withFilter(0xA0, unknownProgramRecord()), 8, "not supported"});
    {
        RecordWriter r;
        r.number(0);
        r.number(0);
        r.number(4);
        r.number(3);
        // 0x01 ^ 0x02 is 0x03, not 0x55, so the check fails.
        for (const std::uint8_t b : {0x55, 0x01, 0x02}) {
            r.put(b, 8);
        }
        cases.push_back({"filter program with a bad check byte", withFilter(0xA0, r.bytes()), 8, "damaged"});
    }
    {
        RecordWriter r;
        // Zero is taken by the restart, so a number n names program n - 1.
        r.number(7); // program 6, never defined
        r.number(0);
        r.number(16);
        cases.push_back({"filter naming an unknown program", withFilter(0xA0, r.bytes()), 8, "unknown program"});
    }
    {
        RecordWriter r;
        r.number(0);
        r.number(0);
        // The record stops after the length: the error must come from the length alone, before any
        // program code is looked at.
        r.number(0x3C001);
        cases.push_back({"filter block over the cap", withFilter(0xA0, r.bytes()), 8, "too large"});
    }
    {
        RecordWriter r;
        r.number(0);
        r.number(0x20000); // beyond the 64 KiB window
        r.number(16);
        cases.push_back({"filter block outside the window", withFilter(0xA0, r.bytes()), 8, "beyond the window"});
    }
    {
        StreamWriter w;
        w.tables();
        w.filterRecord(0x00, QByteArray(1, '\0')); // the "last" program, new, without code
        cases.push_back({"filter record without its program", w.bytes(), 8, "damaged size"});
    }
    return cases;
}

TEST(Unpack29Stream, DamagedStreamsThrowAClearError)
{
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        const std::string message = errorOf(c.packed, c.size);
        // Only a fragment is compared, so the wording around it may change; keep the fragments
        // specific enough to tell the cases apart.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(Unpack29Stream, RefusesDictionarySizesOutsideTheFormat)
{
    // In turn: 32 KiB is too small, 192 KiB lies within the range but is no power of two, and 8
    // MiB is too large. 4 MiB is accepted.
    EXPECT_THROW(formats::rar::makeUnpack29(0x8000), formats::Error);
    EXPECT_THROW(formats::rar::makeUnpack29(0x30000), formats::Error);
    EXPECT_THROW(formats::rar::makeUnpack29(std::size_t{8} << 20), formats::Error);
    EXPECT_NO_THROW(formats::rar::makeUnpack29(std::size_t{4} << 20));
}

} // namespace
