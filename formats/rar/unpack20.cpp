/*
 * Decodes RAR 2.0 packed data, either as literals and LZ matches or as interleaved audio channels,
 * into a sliding window bound to the entry's output. decode() reads the code tables, then calls
 * decodeLz() or decodeAudio() for one symbol at a time until the window reports the entry full. A
 * table block may turn up between symbols and switch the mode, so audio_ is tested again before
 * each one. Tables, match history and audio predictors stay in the object for a following solid
 * entry; a non-solid entry clears them first.
 */
#include "formats/rar/unpack20.h"

#include "formats/error.h"
#include "formats/rar/old_bit_reader.h"
#include "formats/rar/old_window.h"
#include "formats/rar/unpack20_audio.h"
#include "formats/rar/unpack20_huffman.h"

#include <algorithm>
#include <array>

namespace formats::rar {

namespace {

constexpr std::size_t kMainSize = 298;  // 256 literals, 13 controls, 28 length slots
constexpr std::size_t kDistSize = 48;
constexpr std::size_t kRepSize = 28;    // length slots of repeated distances
constexpr std::size_t kLevelSize = 19;  // the code lengths' own code
constexpr std::size_t kAudioSize = 257; // 256 deltas and "new tables"
constexpr std::size_t kMaxChannels = 4;
// Large enough for either mode: four audio channels need 1028 lengths, the three LZ codes together
// 374.
constexpr std::size_t kMaxTable = kAudioSize * kMaxChannels;

constexpr unsigned kRepeatLast = 256;
constexpr unsigned kNewTables = 269;
constexpr unsigned kFirstLength = 270;

// Length slots: base plus extra bits. Slot 8 has base 8 and one extra bit, so with the 3 added for
// a new match it stands for lengths 11 and 12.
constexpr std::array<std::uint8_t, 28> kLengthBase{0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                                   24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::array<std::uint8_t, 28> kLengthBits{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                   2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Distance slots, one less than the real distance. From slot 34 on each covers 65536 distances,
// and the last ends at 983040 + 65535 + 1 = 1048576.
constexpr std::array<std::uint32_t, 48> kDistBase{
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr std::array<std::uint8_t, 48> kDistBits{0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                 7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
constexpr std::array<std::uint8_t, 8> kShortBase{0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::array<std::uint8_t, 8> kShortBits{2, 2, 3, 4, 5, 6, 6, 6};

class Unpack20 final : public Decoder {
public:
    explicit Unpack20(std::size_t windowSize)
        : window_(windowSize)
    {
    }

    void decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid) override;

private:
    void resetState();
    void readTables(OldBitReader& in);
    void readTablesAfterEnd(OldBitReader& in);
    void decodeLz(OldBitReader& in);
    void decodeAudio(OldBitReader& in);
    std::uint32_t extraBits(OldBitReader& in, unsigned count) { return count == 0 ? 0 : in.read(count); }
    void copy(std::uint32_t length, std::uint32_t distance);

    OldWindow window_;
    Unpack20Huffman main_;
    Unpack20Huffman dist_;
    Unpack20Huffman rep_;
    std::array<Unpack20Huffman, kMaxChannels> audioCodes_;
    // Base for the next table's changes. Both modes share it, whichever one read the last table.
    std::array<std::uint8_t, kMaxTable> lastLengths_{};
    bool tablesRead_ = false;

    // Ring of the last four match distances; oldDistPos_ just counts up and is masked with 3 at
    // each use.
    std::array<std::uint32_t, 4> oldDist_{};
    unsigned oldDistPos_ = 0;
    std::uint32_t lastDist_ = 0;
    // Zero means that no match has been decoded yet.
    std::uint32_t lastLength_ = 0;

    bool audio_ = false;
    unsigned channels_ = 1;
    // Channel whose turn is next. It is not reset between solid entries, so the interleaving
    // carries on where it stopped.
    unsigned channel_ = 0;
    int channelDelta_ = 0;
    std::array<Unpack20Audio, kMaxChannels> audioState_{};
};

void Unpack20::resetState()
{
    window_.reset();
    lastLengths_.fill(0);
    tablesRead_ = false;
    oldDist_.fill(0);
    oldDistPos_ = 0;
    lastDist_ = lastLength_ = 0;
    audio_ = false;
    channels_ = 1;
    channel_ = 0;
    channelDelta_ = 0;
    audioState_.fill(Unpack20Audio{});
}

void Unpack20::decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid)
{
    if (!solid) {
        resetState();
    }
    OldBitReader bits(in);
    window_.begin(out, unpackedSize);
    if (unpackedSize == 0) {
        // Nothing to produce; the data, if any, may still carry the tables
        // for the next solid entry.
        if (bits.hasBytes(1)) {
            // The entry has no output that could be wrong, so an error here just forgets the
            // tables and the next solid entry has to read its own.
            try {
                if (!solid || !tablesRead_) {
                    readTables(bits);
                }
                readTablesAfterEnd(bits);
            } catch (const Error&) {
                tablesRead_ = false;
            }
        }
        window_.finish();
        return;
    }
    if (!solid || !tablesRead_) {
        readTables(bits);
    }
    // One call may produce a byte, a whole match or, for a table block, nothing at all.
    while (!window_.full()) {
        if (audio_) {
            decodeAudio(bits);
        } else {
            decodeLz(bits);
        }
    }
    readTablesAfterEnd(bits);
    window_.finish();
}

// Reads the mode and keep bits, the channel count for audio, 19 four-bit lengths of the level
// code, and then the code lengths themselves. A head of 0xB000 (binary 1011 at the top) means
// audio, dropped old lengths and 3 + 1 = 4 channels.
void Unpack20::readTables(OldBitReader& in)
{
    const std::uint32_t head = in.peek16();
    const bool audio = (head & 0x8000) != 0;
    const bool keep = (head & 0x4000) != 0;
    in.skip(2);
    // Held locally until the new codes are built, so that an error leaves channels_ matching
    // audioCodes_.
    unsigned channels = channels_;
    std::size_t size = kMainSize + kDistSize + kRepSize;
    if (audio) {
        channels = ((head >> 12) & 3) + 1;
        in.skip(2);
        size = kAudioSize * channels;
    }

    std::array<std::uint8_t, kLevelSize> levelLengths{};
    for (auto& len : levelLengths) {
        len = static_cast<std::uint8_t>(in.read(4));
    }
    Unpack20Huffman levels;
    levels.build(levelLengths.data(), levelLengths.size());

    // Lengths are sent as changes (mod 16) to the previous table's, or to
    // zeros when the previous table is dropped.
    std::array<std::uint8_t, kMaxTable> base{};
    if (keep) {
        base = lastLengths_;
    }
    std::array<std::uint8_t, kMaxTable> lengths{};
    for (std::size_t i = 0; i < size;) {
        const unsigned sym = levels.decode(in);
        if (sym < 16) {
            // With an old length of 14 and a change of 3, the new length is 17 & 15 = 1.
            lengths[i] = static_cast<std::uint8_t>((sym + base[i]) & 0x0F);
            ++i;
        } else if (sym == 16) {
            if (i == 0) {
                throw Error("compressed data is damaged: table repeats a length before the first");
            }
            // Repeats 3 to 6 times. A run that goes past the table's end is cut there, which keeps
            // the fill inside the array.
            const std::size_t n = std::min<std::size_t>(in.read(2) + 3, size - i);
            std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), n, lengths[i - 1]);
            i += n;
        } else {
            // Symbol 17 gives 3 to 10 zeros and symbol 18 gives 11 to 138.
            const std::size_t run = sym == 17 ? in.read(3) + 3 : in.read(7) + 11;
            const std::size_t n = std::min(run, size - i);
            std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(i), n, std::uint8_t{0});
            i += n;
        }
    }

    // Build into copies first so that damaged tables leave the state alone.
    if (audio) {
        std::array<Unpack20Huffman, kMaxChannels> codes;
        for (unsigned c = 0; c < channels; ++c) {
            codes[c].build(lengths.data() + c * kAudioSize, kAudioSize);
        }
        for (unsigned c = 0; c < channels; ++c) {
            audioCodes_[c] = std::move(codes[c]);
        }
        channels_ = channels;
        // The new table may have fewer channels than the old one; a channel number beyond them
        // would pick a code that was not just built.
        if (channel_ >= channels_) {
            channel_ = 0;
        }
    } else {
        Unpack20Huffman mainCode;
        Unpack20Huffman distCode;
        Unpack20Huffman repCode;
        // The lengths lie end to end: main at 0, distance at 298, repeat length at 346.
        mainCode.build(lengths.data(), kMainSize);
        distCode.build(lengths.data() + kMainSize, kDistSize);
        repCode.build(lengths.data() + kMainSize + kDistSize, kRepSize);
        main_ = std::move(mainCode);
        dist_ = std::move(distCode);
        rep_ = std::move(repCode);
    }
    audio_ = audio;
    // With the keep bit set, entries beyond this table's size survive, such as those above 374
    // after an LZ table, and can serve a later audio table.
    if (!keep) {
        lastLengths_.fill(0);
    }
    std::copy_n(lengths.begin(), size, lastLengths_.begin());
    tablesRead_ = true;
}

// A solid archive's next entry reuses the tables; when it needs new ones, the
// switch is coded at the end of this entry's data. Whatever else follows the
// last byte is of no concern, so a failure here changes nothing.
void Unpack20::readTablesAfterEnd(OldBitReader& in)
{
    if (!tablesRead_ || !in.hasBytes(5)) {
        return;
    }
    try {
        if (audio_) {
            if (audioCodes_[channel_].decode(in) == kAudioSize - 1) {
                readTables(in);
            }
        } else if (main_.decode(in) == kNewTables) {
            readTables(in);
        }
    } catch (const Error&) {
    }
}

void Unpack20::copy(std::uint32_t length, std::uint32_t distance)
{
    // Repeated matches are entered too, so the ring holds the last four matches rather than four
    // different distances.
    oldDist_[oldDistPos_++ & 3] = distance;
    lastDist_ = distance;
    lastLength_ = length;
    window_.copy(distance, length);
}

void Unpack20::decodeAudio(OldBitReader& in)
{
    const unsigned sym = audioCodes_[channel_].decode(in);
    // A table block uses up no channel's turn.
    if (sym == kAudioSize - 1) {
        readTables(in);
        return;
    }
    window_.put(audioState_[channel_].decode(sym, channelDelta_));
    if (++channel_ == channels_) {
        channel_ = 0;
    }
}

void Unpack20::decodeLz(OldBitReader& in)
{
    const unsigned sym = main_.decode(in);
    if (sym < 256) {
        window_.put(static_cast<std::uint8_t>(sym));
        return;
    }
    if (sym >= kFirstLength) {
        const unsigned slot = sym - kFirstLength;
        std::uint32_t length = kLengthBase[slot] + 3 + extraBits(in, kLengthBits[slot]);
        const unsigned distSlot = dist_.decode(in);
        const std::uint32_t distance = kDistBase[distSlot] + 1 + extraBits(in, kDistBits[distSlot]);
        // Far matches are longer than their code says: slot 0 gives length 3, but 4 from distance
        // 0x2000 and 5 from 0x40000.
        if (distance >= 0x2000) {
            ++length;
            if (distance >= 0x40000) {
                ++length;
            }
        }
        copy(length, distance);
        return;
    }
    if (sym == kNewTables) {
        readTables(in);
        return;
    }
    if (sym == kRepeatLast) {
        if (lastLength_ == 0) {
            throw Error("compressed data is damaged: repeats a match before the first");
        }
        copy(lastLength_, lastDist_);
        return;
    }
    if (sym < 261) {
        // Symbols 257 to 260 reach back one to four matches. After distances 5 and 9 oldDistPos_
        // is 2, so 257 reads entry 1 (9) and 258 reads entry 0 (5).
        const std::uint32_t distance = oldDist_[(oldDistPos_ - (sym - 256)) & 3];
        const unsigned slot = rep_.decode(in);
        // The base is 2 here, with an added step at 0x101: slot 0 gives 2 up to distance 0x100,
        // then 3, 4 from 0x2000 and 5 from 0x40000.
        std::uint32_t length = kLengthBase[slot] + 2 + extraBits(in, kLengthBits[slot]);
        if (distance >= 0x101) {
            ++length;
            if (distance >= 0x2000) {
                ++length;
                if (distance >= 0x40000) {
                    ++length;
                }
            }
        }
        copy(length, distance);
        return;
    }
    // Symbols 261 to 268 are two-byte matches at distances 1 to 256; the last slot ends at 192 +
    // 63 + 1.
    const unsigned slot = sym - 261;
    copy(2, kShortBase[slot] + 1 + extraBits(in, kShortBits[slot]));
}

} // namespace

std::unique_ptr<Decoder> makeUnpack20(std::size_t windowSize)
{
    return std::make_unique<Unpack20>(OldWindow::sizeFor(windowSize));
}

} // namespace formats::rar
