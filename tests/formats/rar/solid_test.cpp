// Solid archives, with a toy decoder behind the reader: state carries from
// entry to entry in archive order, one decoder serves the archive, and an
// entry written out of order is reached by decoding the ones before it.

#include "rar_test_util.h"

#include "formats/error.h"
#include "formats/rar/reader.h"

#include "tests/support/rar_builder.h"

#include <gtest/gtest.h>

namespace {

using rartest::writeToBuffer;
using testsupport::RarBuildEntry;
using testsupport::RarCipher;
using testsupport::storedEntry;

// Entries given this method go through the decoder. Those left as storedEntry made them are
// written without a decode call, which the out-of-order test checks by counting.
constexpr std::uint8_t kToyMethod = 0x33;

// A byte-wise stream cipher whose key runs on across solid entries: output
// is right only when every entry before was decoded by the same object.
struct ToyState {
    std::uint8_t key = 0;
    // The next key depends on the plain byte, so decoding must recover that byte before it can
    // advance. From key 0, 'f' (102) packs to 102 and sets the key to 103; 'i' (105) then packs to
    // 105 ^ 103 = 14, and the key becomes (103 * 31 + 106) mod 256 = 227.
    std::uint8_t step(std::uint8_t plain)
    {
        const std::uint8_t packed = plain ^ key;
        key = static_cast<std::uint8_t>(key * 31 + plain + 1);
        return packed;
    }
};

// Runs one state through chain[0] to chain[index] and returns the packed bytes of the last one.
// The index must lie inside the chain.
QByteArray toyPack(const std::vector<QByteArray>& chain, std::size_t index)
{
    ToyState state;
    QByteArray packed;
    for (std::size_t i = 0; i <= index; ++i) {
        // Drops the previous entry's bytes but leaves the state alone, so the earlier entries
        // still shape the key that the wanted entry starts with.
        packed.clear();
        for (char c : chain[i]) {
            packed.append(static_cast<char>(state.step(static_cast<std::uint8_t>(c))));
        }
    }
    return packed;
}

struct DecodeCall {
    std::uint64_t size;
    bool solid;
};

// Shared by the decoder factory and the decoders it makes, both of which hold it by reference. It
// must outlive the opened archive, so the tests declare it first.
struct Recorder {
    int decodersMade = 0;
    std::vector<DecodeCall> calls;
    std::vector<std::size_t> windows;
};

class ToyDecoder final : public formats::rar::Decoder {
public:
    explicit ToyDecoder(Recorder& recorder) : recorder_(recorder) {}

    // Inverse of ToyState::step. One packed byte gives one plain byte, so size is also the number
    // of bytes to read; whatever follows in the input, such as cipher padding, stays unread.
    void decode(formats::rar::PackedInput& in, std::uint64_t size, formats::rar::UnpackedOutput& out, bool solid) override
    {
        // Recorded before any input is read, so a call that later throws is counted as well.
        recorder_.calls.push_back({size, solid});
        // A solid call keeps the key left by the call before. That works only if the same object
        // decoded the preceding entry to its end.
        if (!solid) {
            key_ = 0;
        }
        std::uint8_t byte = 0;
        for (std::uint64_t i = 0; i < size; ++i) {
            if (in.read(&byte, 1) != 1) {
                throw formats::Error("toy data ends early");
            }
            const std::uint8_t plain = byte ^ key_;
            // Must stay in step with ToyState::step, or everything after the first byte of a chain
            // comes out wrong.
            key_ = static_cast<std::uint8_t>(key_ * 31 + plain + 1);
            out.write(&plain, 1);
        }
    }

private:
    Recorder& recorder_;
    std::uint8_t key_ = 0;
};

struct SolidArchive {
    std::vector<QByteArray> contents;
    QByteArray archive;
};

// Compressed entries 0..n-1 (all but the first solid), with a stored entry
// and a folder in between that take no part in the chain.
SolidArchive makeSolid(const std::vector<QByteArray>& contents, RarCipher cipher = RarCipher::None,
                       std::vector<bool> solidFlags = {})
{
    std::vector<RarBuildEntry> entries;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        RarBuildEntry entry = storedEntry("file" + QByteArray::number(static_cast<int>(i)), contents[i]);
        entry.method = kToyMethod;
        // Without explicit flags, every entry but the first is solid. A list that is passed in
        // needs a flag for each content.
        entry.solid = solidFlags.empty() ? i > 0 : solidFlags[i];
        // Gives 0, 1, 2, 0 for four entries. The largest value belongs to neither the first nor
        // the last, so a window sized from either end of the chain would not match the expected
        // one.
        entry.dictionaryBits = static_cast<unsigned>(i % 3);
        // A chain restarts at an entry without the solid flag.
        std::size_t start = i;
        // Walks back to the entry that opens this one's chain. With flags {false, true, false,
        // true}, entry 3 steps to 2 and stops there; with no flags it goes down to 0. The start >
        // 0 test also ends the walk if entry 0 is itself flagged solid.
        while (start > 0 && (solidFlags.empty() || solidFlags[start])) {
            --start;
        }
        // Passes just the slice from start to i, so the toy key begins at 0 where the chain does.
        // The wanted entry is the last of the slice, at index i - start.
        entry.packed = toyPack(std::vector<QByteArray>(contents.begin() + static_cast<std::ptrdiff_t>(start),
                                                       contents.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                               i - start);
        if (cipher != RarCipher::None) {
            entry.cipher = cipher;
            entry.password = QStringLiteral("pw");
            // The first salt byte is the entry number, so each entry is encrypted with a salt of
            // its own even though the password is shared.
            entry.salt = std::array<std::uint8_t, 8>{static_cast<std::uint8_t>(i), 1, 2, 3, 4, 5, 6, 7};
        }
        entries.push_back(entry);
        // Placed inside the chain rather than after it, so the reader has to step over both.
        // position() relies on exactly these two extra entries following the first.
        if (i == 0) {
            RarBuildEntry dir = storedEntry("folder", QByteArray());
            dir.directory = true;
            entries.push_back(dir);
            entries.push_back(storedEntry("stored.txt", "stored between solid entries"));
        }
    }
    testsupport::RarBuildOptions options;
    options.mainFlags = 0x0008;
    return {contents, testsupport::buildRar(entries, options)};
}

// Members are destroyed in reverse order, so the archive goes before the volumes whose streams it
// was opened on. Keep the two in this order.
struct Opened {
    std::unique_ptr<rartest::VolumeSet> volumes;
    std::unique_ptr<formats::Archive> archive;
};

Opened openToy(const QByteArray& archive, Recorder& recorder, std::optional<QString> password = std::nullopt)
{
    Opened opened;
    opened.volumes = std::make_unique<rartest::VolumeSet>(std::vector<QByteArray>{archive});
    formats::OpenOptions options;
    options.password = std::move(password);
    // The factory logs each decoder it makes along with the window asked for, which lets tests
    // tell a reused decoder from a new one.
    opened.archive = formats::rar::openWithDecoders(opened.volumes->streams(), options,
                                                    [&recorder](int version, std::size_t window) {
                                                        EXPECT_EQ(version, 29);
                                                        ++recorder.decodersMade;
                                                        recorder.windows.push_back(window);
                                                        return std::make_unique<ToyDecoder>(recorder);
                                                    });
    return opened;
}

// Compressed entries sit at list positions 0, 3, 4, ... (folder and stored
// entry after the first).
std::size_t position(std::size_t compressed)
{
    return compressed == 0 ? 0 : compressed + 2;
}

const std::vector<QByteArray> kContents{"first entry of the chain", "second", "third, a bit longer than the others",
                                        "fourth"};

// Writes everything in list order, then reads the compressed entries a second time. The second
// pass has to restart the chain, yet still with the same decoder.
TEST(Solid, InOrderEachEntryIsDecodedOnceByOneDecoder)
{
    const SolidArchive solid = makeSolid(kContents);
    Recorder recorder;
    Opened opened = openToy(solid.archive, recorder);
    const auto& entries = opened.archive->entries();
    ASSERT_EQ(entries.size(), kContents.size() + 2);
    for (const formats::Entry& entry : entries) {
        if (!entry.isDirectory) {
            writeToBuffer(*opened.archive, entry);
        }
    }
    for (std::size_t i = 0; i < kContents.size(); ++i) {
        EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(i)]), kContents[i]) << i;
    }
    EXPECT_EQ(recorder.decodersMade, 1);
    // One window for the chain: the largest any of its entries asks for.
    EXPECT_EQ(recorder.windows, std::vector<std::size_t>{0x40000});
    // At least, not exactly, because the second pass adds calls. The loop below looks at the first
    // pass alone, where call i belongs to compressed entry i.
    ASSERT_GE(recorder.calls.size(), kContents.size());
    for (std::size_t i = 0; i < kContents.size(); ++i) {
        EXPECT_EQ(recorder.calls[i].solid, i > 0) << i;
    }
}

TEST(Solid, OutOfOrderEntryDecodesTheOnesBeforeItFirst)
{
    const SolidArchive solid = makeSolid(kContents);
    Recorder recorder;
    Opened opened = openToy(solid.archive, recorder);
    const auto& entries = opened.archive->entries();

    // Nothing is decoded yet, so entry 2 costs three calls: 0, 1 and 2.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(2)]), kContents[2]);
    EXPECT_EQ(recorder.calls.size(), 3u);
    // The next one continues from there.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(3)]), kContents[3]);
    EXPECT_EQ(recorder.calls.size(), 4u);
    // Going back means starting over.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(1)]), kContents[1]);
    EXPECT_EQ(recorder.calls.size(), 6u);
    // Calls 4 and 5 are the restart for entry 1: entry 0 clears the key, then entry 1 continues
    // from it.
    EXPECT_FALSE(recorder.calls[4].solid);
    EXPECT_TRUE(recorder.calls[5].solid);
    // Stored entries in between need no decoding.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[2]), QByteArray("stored between solid entries"));
    EXPECT_EQ(recorder.calls.size(), 6u);
    EXPECT_EQ(recorder.decodersMade, 1);
}

// The flags split the contents into two chains, 0-1 and 2-3. Reaching entry 3 therefore starts at
// entry 2, and the first chain must not be decoded at all.
TEST(Solid, EntryWithoutSolidFlagStartsAFreshChain)
{
    const SolidArchive solid = makeSolid(kContents, RarCipher::None, {false, true, false, true});
    Recorder recorder;
    Opened opened = openToy(solid.archive, recorder);
    EXPECT_EQ(writeToBuffer(*opened.archive, opened.archive->entries()[position(3)]), kContents[3]);
    ASSERT_EQ(recorder.calls.size(), 2u); // entries 2 and 3 only
    EXPECT_FALSE(recorder.calls[0].solid);
    EXPECT_TRUE(recorder.calls[1].solid);
}

// AES works on 16-byte blocks, so the 24 packed bytes of the first entry fill 32 and leave 8 that
// the decoder does not read. The next entry must begin at its own data and not at those leftovers.
TEST(Solid, EncryptedEntriesStartAtTheirOwnBytesDespitePadding)
{
    const SolidArchive solid = makeSolid(kContents, RarCipher::Aes);
    Recorder recorder;
    Opened opened = openToy(solid.archive, recorder, QStringLiteral("pw"));
    const auto& entries = opened.archive->entries();
    // Goes straight to the last entry, which crosses every padded boundary in one write; the loop
    // then starts over from the first.
    EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(3)]), kContents[3]);
    for (std::size_t i = 0; i < kContents.size(); ++i) {
        EXPECT_EQ(writeToBuffer(*opened.archive, entries[position(i)]), kContents[i]) << i;
    }
}

// The toy decoder accepts any bytes, so it cannot notice a wrong password itself. The error must
// name both the entry asked for (file2) and the earlier one that broke the chain (file0).
TEST(Solid, FailingEarlierEntryIsNamedAndLaterOnesFailToo)
{
    const SolidArchive solid = makeSolid(kContents, RarCipher::Aes);
    Recorder recorder;
    Opened opened = openToy(solid.archive, recorder, QStringLiteral("wrong"));
    try {
        writeToBuffer(*opened.archive, opened.archive->entries()[position(2)]);
        FAIL() << "decoded with a wrong password";
    } catch (const formats::Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("file2"), std::string::npos) << message;
        EXPECT_NE(message.find("file0"), std::string::npos) << message;
    }
    // With no password at all, entry 1 fails too, since it also depends on the encrypted entry 0.
    Recorder none;
    Opened withoutPassword = openToy(solid.archive, none);
    EXPECT_THROW(writeToBuffer(*withoutPassword.archive, withoutPassword.archive->entries()[position(1)]),
                 formats::Error);
}

// Each entry is packed from key 0, and they are written last to first. One call per entry shows
// that no predecessors are decoded: four calls, where replaying the earlier ones each time would
// take 4 + 3 + 2 + 1 = 10.
TEST(Solid, NonSolidArchiveReusesOneDecoderWithFreshState)
{
    std::vector<RarBuildEntry> entries;
    for (std::size_t i = 0; i < kContents.size(); ++i) {
        RarBuildEntry entry = storedEntry("f" + QByteArray::number(static_cast<int>(i)), kContents[i]);
        entry.method = kToyMethod;
        entry.packed = toyPack({kContents[i]}, 0);
        entries.push_back(entry);
    }
    Recorder recorder;
    Opened opened = openToy(testsupport::buildRar(entries), recorder);
    // The index is unsigned, so it is tested before being decremented; the body sees 3, 2, 1, 0.
    for (std::size_t i = kContents.size(); i-- > 0;) {
        EXPECT_EQ(writeToBuffer(*opened.archive, opened.archive->entries()[i]), kContents[i]);
    }
    EXPECT_EQ(recorder.decodersMade, 1);
    EXPECT_EQ(recorder.calls.size(), kContents.size());
    for (const DecodeCall& call : recorder.calls) {
        EXPECT_FALSE(call.solid);
    }
}

TEST(Solid, DecoderWritingPastTheDeclaredSizeIsStopped)
{
    RarBuildEntry entry = storedEntry("short", "abc");
    entry.method = kToyMethod;
    entry.packed = toyPack({"abcdef"}, 0);
    entry.declaredSize = 3;
    entry.crc = 0;
    // Ignores both the input and the size it is given and writes six bytes in one call, while the
    // entry declares three. Writing the entry must end in an error.
    class Greedy final : public formats::rar::Decoder {
    public:
        void decode(formats::rar::PackedInput&, std::uint64_t, formats::rar::UnpackedOutput& out, bool) override
        {
            const std::uint8_t data[6] = {1, 2, 3, 4, 5, 6};
            out.write(data, sizeof data);
        }
    };
    rartest::VolumeSet volumes({testsupport::buildRar({entry})});
    auto archive = formats::rar::openWithDecoders(volumes.streams(), {},
                                                  [](int, std::size_t) { return std::make_unique<Greedy>(); });
    EXPECT_THROW(writeToBuffer(*archive, archive->entries()[0]), formats::Error);
}

} // namespace
