// Deflate64: the block structure of Deflate with a 64 KiB window, length code
// 285 standing for 3 plus 16 extra bits, and distance codes 30 and 31.

#include "formats/zip/decompressors.h"
#include "formats/zip/deflate64_alphabets.h"
#include "formats/zip/deflate64_bit_input.h"
#include "formats/zip/deflate64_huffman.h"

#include "formats/error.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace formats::zip {

namespace {

using namespace deflate64;

// The farthest a match can reach back, and so the amount kept when the window slides.
constexpr std::size_t kHistory = 64 * 1024;
// Output decoded per turn; the last match of a turn may run past it.
constexpr std::size_t kChunk = 256 * 1024;
// No symbol or stored copy starts at or beyond this position in the window.
constexpr std::size_t kTurnEnd = kHistory + kChunk;
// Symbol 285 with all 16 extra bits set.
constexpr std::size_t kMaxMatch = 3 + 65535;
// Matches are copied 16 bytes at a time and may write this far past their end.
constexpr std::size_t kCopySlack = 64;

// Source and target may overlap, as a match may be longer than its distance. A block copy is right
// only when the block is no larger than the distance, so the distance picks the block size.
// Distance 10 and length 20 take three 8-byte copies, 24 bytes in all, and the 4 bytes too many
// land in space the next output overwrites or in the slack.
inline void copyMatch(unsigned char* out, std::size_t distance, std::size_t length)
{
    const unsigned char* from = out - distance;
    unsigned char* const end = out + length;
    if (distance >= 16) {
        do {
            std::memcpy(out, from, 16);
            out += 16;
            from += 16;
        } while (out < end);
    } else if (distance == 1) {
        // Distance 1 repeats the last byte.
        std::memset(out, *from, length);
    } else if (distance >= 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else {
        // Distances 2 to 7 go byte by byte, so that bytes just written are read again: distance 3
        // and length 7 turn "abc" into "abcabca".
        do {
            *out++ = *from++;
        } while (out < end);
    }
}

// Output is decoded into window_ behind the last 64 KiB of history and served
// from there; when a turn's room is used up, the history slides to the front.
class Deflate64Decoder final : public ByteSource {
public:
    // The window has room for a longest match starting just before kTurnEnd, plus the overshoot of
    // copyMatch.
    explicit Deflate64Decoder(ByteSource& in)
        : input_(in), window_(new unsigned char[kTurnEnd + kMaxMatch + kCopySlack])
    {
    }

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        if (!failure_.empty()) {
            throw Error(failure_);
        }
        try {
            // Decoding goes on only when everything decoded has been served; decodeTurn relies on
            // this when it discards old bytes.
            while (served_ == pos_) {
                if (state_ == State::Done) {
                    return 0;
                }
                decodeTurn();
            }
        } catch (const Error& error) {
            // Bytes the failing turn had already decoded are not handed out, since the check at
            // the top throws from now on.
            failure_ = error.what();
            throw;
        }
        // One call serves at most what is left of the current turn, so a caller wanting more has
        // to call again.
        const std::size_t count = std::min(size, pos_ - served_);
        std::memcpy(out, window_.get() + served_, count);
        served_ += count;
        return count;
    }

private:
    enum class State { Header, Stored, Codes, Done };

    void decodeTurn()
    {
        // Everything up to pos_ has been served by now, so only the history is still needed. With
        // pos_ at 330000, bytes 264464 to 329999 move to the front and decoding goes on at 65536.
        if (pos_ >= kTurnEnd) {
            std::memmove(window_.get(), window_.get() + pos_ - kHistory, kHistory);
            pos_ = served_ = kHistory;
        }
        // A turn may stop inside a block; state_, storedLeft_ and the table pointers carry it over
        // to the next turn.
        while (pos_ < kTurnEnd && state_ != State::Done) {
            switch (state_) {
            case State::Header:
                readBlockHeader();
                break;
            case State::Stored:
                copyStored();
                break;
            case State::Codes:
                decodeCodes();
                break;
            case State::Done:
                break;
            }
        }
    }

    // Damage seen in bits read past the input's end is really a cut stream.
    [[noreturn]] void damaged(const char* what) const
    {
        input_.checkOverrun();
        throw Error(std::string("Deflate64 data is damaged: ") + what);
    }

    void readBlockHeader()
    {
        // finalBlock_ still describes the block that has just ended, so the stream is done before
        // another header is taken.
        if (finalBlock_) {
            input_.checkOverrun();
            state_ = State::Done;
            return;
        }
        // The lowest bit marks the final block, the two above it give the type: 5 (binary 101) is
        // a final block with dynamic tables.
        const std::uint32_t header = input_.take(3);
        finalBlock_ = header & 1;
        switch (header >> 1) {
        case 0: {
            // A stored block's length starts on a byte boundary; the bits skipped carry nothing.
            // It also leaves the bit buffer aligned, as copyBytes requires.
            input_.alignToByte();
            const std::uint32_t length = input_.take(16);
            const std::uint32_t complement = input_.take(16);
            input_.checkOverrun();
            // A length of 5, for example, must come with 0xFFFA.
            if (length != (~complement & 0xFFFF)) {
                damaged("a stored block's length does not match its complement");
            }
            storedLeft_ = length;
            state_ = State::Stored;
            break;
        }
        case 1:
            literal_ = &fixedLiteralTable();
            distance_ = &fixedDistanceTable();
            state_ = State::Codes;
            break;
        case 2:
            readDynamicTables();
            // These tables are members that the next dynamic block overwrites, which is fine
            // because blocks are decoded strictly one after another.
            literal_ = &dynamicLiteral_;
            distance_ = &dynamicDistance_;
            state_ = State::Codes;
            break;
        default:
            damaged("invalid block type");
        }
    }

    void readDynamicTables()
    {
        // The order in which the 3-bit lengths are sent. Symbols beyond codeLengthCount are not
        // sent and keep length 0, meaning unused.
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const unsigned literalCount = input_.take(5) + 257;
        const unsigned distanceCount = input_.take(5) + 1;
        const unsigned codeLengthCount = input_.take(4) + 4;
        std::array<std::uint8_t, 19> codeLengthLengths{};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            codeLengthLengths[kOrder[i]] = std::uint8_t(input_.take(3));
        }
        input_.checkOverrun();
        codeLengthTable_.build(codeLengthLengths.data(), 19, codeLengthMeanings(), kCodeLengthBits, false,
                               "code length");

        // Literal/length and distance code lengths form one sequence: a repeat may cross between them.
        std::array<std::uint8_t, 288 + 32> lengths{};
        // At most 288 + 32 = 320, the size of lengths, so the bound on i + repeat below also keeps
        // writes inside the array.
        const unsigned total = literalCount + distanceCount;
        const std::uint32_t* table = codeLengthTable_.entries();
        for (unsigned i = 0; i < total;) {
            // The table is indexed with 7 bits whatever the code's real length, so that many have
            // to be loaded first. Past the end of the input they are padding zeros, which the
            // overrun check after the loop catches.
            if (input_.count < kCodeLengthBits) {
                input_.ensure();
                refillBits(input_.bits, input_.count, input_.next);
            }
            const std::uint32_t entry = table[lowBits(input_.bits, kCodeLengthBits)];
            if (entryKind(entry) != kLiteral) {
                damaged("invalid code length code");
            }
            input_.take(entryBits(entry));
            const std::uint32_t symbol = entryValue(entry);
            if (symbol < 16) {
                lengths[i++] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            // 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes
            // 11 to 138. Symbol 16 with extra bits 2 after a length of 8 adds five more 8s.
            if (symbol == 16) {
                if (i == 0) {
                    damaged("a code length repeats before the first one");
                }
                value = lengths[i - 1];
                repeat = 3 + input_.take(2);
            } else if (symbol == 17) {
                repeat = 3 + input_.take(3);
            } else {
                repeat = 11 + input_.take(7);
            }
            if (i + repeat > total) {
                damaged("code lengths run past their count");
            }
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        // Done before the tables are built, so that lengths made of padding zeros are reported as
        // a cut stream and not as a bad code.
        input_.checkOverrun();
        // Symbol 256 is the only way out of a coded block. literalCount is at least 257, so this
        // index always belongs to the literal/length part.
        if (lengths[256] == 0) {
            damaged("the block has no end code");
        }
        dynamicLiteral_.build(lengths.data(), literalCount, literalMeanings(), kLiteralBits, false, "literal/length");
        dynamicDistance_.build(lengths.data() + literalCount, distanceCount, distanceMeanings(), kDistanceBits, true,
                               "distance");
    }

    // copyBytes may return less than asked, first the whole bytes still in the bit buffer and then
    // what the input buffer holds, hence the loop. It returns at least one byte or throws, so the
    // loop always advances.
    void copyStored()
    {
        while (storedLeft_ > 0 && pos_ < kTurnEnd) {
            const std::size_t copied =
                input_.copyBytes(window_.get() + pos_, std::min<std::size_t>(storedLeft_, kTurnEnd - pos_));
            pos_ += copied;
            storedLeft_ -= std::uint32_t(copied);
        }
        // Also true at once for an empty stored block. Otherwise the turn's room ran out and the
        // next turn goes on here.
        if (storedLeft_ == 0) {
            state_ = State::Header;
        }
    }

    void decodeCodes();

    BitInput input_;
    std::unique_ptr<unsigned char[]> window_;
    std::size_t pos_ = 0;     // end of the decoded bytes in window_
    std::size_t served_ = 0;  // end of the bytes handed out

    State state_ = State::Header;
    // Taken from the current block's header, acted on only once that block has ended.
    bool finalBlock_ = false;
    std::uint32_t storedLeft_ = 0;
    const HuffmanTable* literal_ = nullptr;
    const HuffmanTable* distance_ = nullptr;
    HuffmanTable dynamicLiteral_;
    HuffmanTable dynamicDistance_;
    HuffmanTable codeLengthTable_;
    std::string failure_;  // once a read has thrown, every later one throws the same
};

// The hot loop: the bit buffer and the output position live in locals and go
// back to the members on every way out.
void Deflate64Decoder::decodeCodes()
{
    unsigned char* const window = window_.get();
    const std::uint32_t* const literals = literal_->entries();
    const std::uint64_t literalMask = literal_->primaryMask();
    const unsigned literalBits = literal_->primaryBits();
    const std::uint32_t* const distances = distance_->entries();
    const std::uint64_t distanceMask = distance_->primaryMask();
    const unsigned distanceBits = distance_->primaryBits();

    std::size_t pos = pos_;
    std::uint64_t bits = input_.bits;
    unsigned count = input_.count;
    const unsigned char* next = input_.next;
    const unsigned char* end = input_.end;  // in a local: the byte stores below could alias the member
    // Has to run before anything that looks at input_, damaged() included, and before leaving;
    // otherwise the members would still hold the position of an earlier symbol.
    const auto save = [&] {
        pos_ = pos;
        input_.bits = bits;
        input_.count = count;
        input_.next = next;
    };

    for (;;) {
        // Two refills per symbol read at most 15 bytes ahead: the first moves next by up to 7, the
        // second loads 8. ensure() may move the buffer's contents, so both pointers are fetched
        // again.
        if (end - next < BitInput::kSymbolInput) [[unlikely]] {
            save();
            input_.ensure();
            next = input_.next;
            end = input_.end;
        }
        // Tested before each symbol, so a match starts below kTurnEnd and overruns it by less than
        // kMaxMatch.
        if (pos >= kTurnEnd) {
            break;
        }
        // Leaves at least 56 bits, enough for a 15-bit code and 16 extra bits.
        refillBits(bits, count, next);
        std::uint32_t entry = literals[bits & literalMask];
        // The code is longer than the primary index. The link's value is where its second table
        // starts, its extra field the number of bits indexing it. With 10 primary bits a 13-bit
        // code drops 10 here, and the second entry accounts for the other 3.
        if (entryKind(entry) == kLink) {
            bits >>= literalBits;
            count -= literalBits;
            entry = literals[entryValue(entry) + lowBits(bits, entryExtra(entry))];
        }
        bits >>= entryBits(entry);
        count -= entryBits(entry);
        const std::uint32_t kind = entryKind(entry);
        if (kind == kLiteral) {
            window[pos++] = static_cast<unsigned char>(entryValue(entry));
            continue;
        }
        if (kind != kBase) [[unlikely]] {
            save();
            // The end code may have been read from padding zeros, so the overrun check comes
            // before the block is accepted as complete.
            if (kind == kEnd) {
                input_.checkOverrun();
                state_ = State::Header;
                return;
            }
            damaged("invalid literal/length code");
        }
        // Symbol 285 with extra bits of 100 gives 3 + 100 = 103.
        const std::size_t length = entryValue(entry) + lowBits(bits, entryExtra(entry));
        bits >>= entryExtra(entry);
        count -= entryExtra(entry);

        // Code, length extra bits, distance code and distance extra bits can take 15 + 16 + 15 +
        // 14 = 60 bits, more than one refill guarantees.
        refillBits(bits, count, next);
        entry = distances[bits & distanceMask];
        if (entryKind(entry) == kLink) {
            bits >>= distanceBits;
            count -= distanceBits;
            entry = distances[entryValue(entry) + lowBits(bits, entryExtra(entry))];
        }
        if (entryKind(entry) != kBase) [[unlikely]] {
            save();
            damaged("invalid distance code");
        }
        bits >>= entryBits(entry);
        count -= entryBits(entry);
        const std::size_t distance = entryValue(entry) + lowBits(bits, entryExtra(entry));
        bits >>= entryExtra(entry);
        count -= entryExtra(entry);
        // Before the first slide pos is all the output so far; after it, pos is 64 KiB.
        if (distance > pos) [[unlikely]] {
            save();
            damaged("a distance reaches back before the start");
        }
        copyMatch(window + pos, distance, length);
        pos += length;
    }
    // The turn is full but the block is not over: state_ stays Codes, and the next turn resumes
    // with the same tables.
    save();
}

} // namespace

// Construction only allocates buffers; nothing is taken from the source until the first read.
std::unique_ptr<ByteSource> makeDeflate64Decoder(ByteSource& in)
{
    return std::make_unique<Deflate64Decoder>(in);
}

} // namespace formats::zip
