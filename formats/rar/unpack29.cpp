/*
 * Decodes RAR data made of LZ or PPMd blocks into a ring window and runs filters over marked
 * ranges on the way out. decode() prepares an entry; produce() then alternates step(), which
 * decodes up to a limit, with flush(), which writes or filters what is ready. Positions count
 * bytes over the whole solid stream and are masked just for indexing, so they can be compared
 * directly. The limit keeps new bytes from landing on unwritten ones. After the last byte
 * finishTail() looks for the end code, which settles the state a solid successor starts from.
 */
#include "formats/rar/unpack29.h"

#include "formats/error.h"
#include "formats/rar/bit_reader.h"
#include "formats/rar/huffman.h"
#include "formats/rar/ppmd_h.h"
#include "formats/rar/rar_filters.h"
#include "formats/rar/rar_vm_filters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace formats::rar {

namespace {

// 256 literals, then 256 end of block, 257 filter, 258 repeat, 259 to 262 recent distances, 263 to
// 270 short matches and 271 to 298 lengths with a new distance.
constexpr std::size_t kMainSymbols = 299;
constexpr std::size_t kDistSymbols = 60;
constexpr std::size_t kLowDistSymbols = 17;
constexpr std::size_t kLengthSymbols = 28;
constexpr std::size_t kPreSymbols = 20;
constexpr std::size_t kTableSize = kMainSymbols + kDistSymbols + kLowDistSymbols + kLengthSymbols;

constexpr std::size_t kMinWindow = std::size_t{64} << 10;
constexpr std::size_t kMaxWindow = std::size_t{4} << 20;
// The window must never wrap onto bytes not yet written out. A step of the
// decoder starts below written_ + window - kWindowMargin and adds at most a
// PPMd match (287 bytes) plus the 7-byte overrun of the chunked copy. It also
// bounds a filter block: at most the window less this margin.
constexpr std::uint64_t kWindowMargin = 300;
// Room behind the window for copyMatch(), whose 8-byte steps can read and write up to 7 bytes past
// the window's end.
constexpr std::size_t kWindowSlack = 16;
// Once the entry's output is complete the stream should end with an
// end-of-file code at once; this bounds what is decoded looking for it.
constexpr std::uint64_t kTailLimit = 0x10000;

constexpr std::uint8_t kLengthBase[kLengthSymbols] = {0,  1,  2,  3,  4,  5,  6,  7,   8,   10,  12,  14,  16,  20,
                                                      24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
constexpr std::uint8_t kLengthBits[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
constexpr std::uint8_t kShortBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr std::uint8_t kShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Computes the distance slots at compile time. Each slot starts where the one before ends: slot 4
// has base 4 and one extra bit, so slot 5 starts at 6.
struct DistanceSlots {
    std::array<std::uint32_t, kDistSymbols> base{};
    std::array<std::uint8_t, kDistSymbols> bits{};

    constexpr DistanceSlots()
    {
        // Slots per number of extra bits 0..18.
        constexpr std::uint8_t perBits[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
        std::uint32_t dist = 0;
        std::size_t slot = 0;
        for (unsigned b = 0; b < std::size(perBits); ++b) {
            for (unsigned j = 0; j < perBits[b]; ++j, ++slot) {
                base[slot] = dist;
                bits[slot] = static_cast<std::uint8_t>(b);
                dist += 1u << b;
            }
        }
    }
};
constexpr DistanceSlots kDist{};
// The last slot has 18 extra bits, so the greatest distance is 3932160 + 262143 + 1 = 4194304,
// exactly kMaxWindow.
static_assert(kDist.base[kDistSymbols - 1] == 3932160);

// The window comes from calloc, so it has to go back through free.
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

// LZ copy within the window. Without a wrap and with the source at least 8
// bytes behind (or ahead of) the destination it copies 8 bytes at a time and
// may write up to 7 bytes past the match, which the window margin allows.
inline void copyMatch(std::uint8_t* win, std::size_t mask, std::size_t size, std::uint64_t pos, std::uint32_t dist,
                      std::uint32_t len)
{
    const std::size_t dst = static_cast<std::size_t>(pos) & mask;
    const std::size_t src = static_cast<std::size_t>(pos - dist) & mask;
    if (dst + len <= size && src + len <= size) {
        std::uint8_t* d = win + dst;
        const std::uint8_t* s = win + src;
        if (src > dst || dst - src >= 8) {
            for (std::uint32_t i = 0; i < len; i += 8) {
                std::memcpy(d + i, s + i, 8);
            }
        } else if (dst - src == 1) {
            std::memset(d, *s, len);
        } else {
            // Source and destination overlap closely, and later bytes must read those just
            // written: distance 3 and length 6 turn abc into abcabcabc.
            for (std::uint32_t i = 0; i < len; ++i) {
                d[i] = s[i];
            }
        }
        return;
    }
    // One of the ranges crosses the window's end, so each index is masked by itself.
    for (std::uint32_t i = 0; i < len; ++i) {
        win[(dst + i) & mask] = win[(src + i) & mask];
    }
}

// Lets the PPMd model draw its bytes from the same BitReader as the LZ code, so both block types
// share one input position.
class ReaderBytes final : public ByteInput {
public:
    explicit ReaderBytes(BitReader& reader)
        : reader_(reader)
    {
    }
    int getByte() override { return reader_.readByte(); }

private:
    BitReader& reader_;
};

class Unpack29 final : public Decoder {
public:
    explicit Unpack29(std::size_t windowSize);
    void decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid) override;

private:
    // Why step() came back: the limit was reached, the input buffer needs more data, a new table
    // or filter may have moved the limit, or the end code was read.
    enum class Stop { Limit, Refill, Recompute, EndOfFile };
    enum class Block { Lz, Ppm };

    void resetState();
    bool produce();
    void finishTail(bool needTables);

    Stop step(std::uint64_t limit) { return block_ == Block::Lz ? runLz(limit) : runPpm(limit); }
    Stop runLz(std::uint64_t limit);
    Stop runPpm(std::uint64_t limit);
    int ppmSymbol();

    void readTables();
    void readPpmHeader();
    Stop endOfBlock();
    void readFilterLz();
    void readFilterPpm();

    std::uint64_t computeLimit() const;
    void flush();
    void runFilterChain();
    void emitWindow(std::uint64_t from, std::uint64_t to);
    void emitAt(std::uint64_t at, const std::uint8_t* data, std::size_t size);

    std::unique_ptr<std::uint8_t, FreeDeleter> window_;
    std::size_t windowSize_;
    std::size_t mask_;
    // Absolute positions in the output of the solid stream.
    std::uint64_t pos_ = 0;        // next byte to decode
    std::uint64_t written_ = 0;    // bytes before this are written out or filtered
    // Bounds of the current entry; emitWindow() and emitAt() clip to them.
    std::uint64_t entryStart_ = 0;
    std::uint64_t entryEnd_ = 0;
    UnpackedOutput* out_ = nullptr;

    BitReader bits_;
    ReaderBytes bytes_{bits_};

    HuffmanTable mainTable_;
    HuffmanTable distTable_;
    HuffmanTable lowDistTable_;
    HuffmanTable lengthTable_;
    std::array<std::uint8_t, kTableSize> lengths_{}; // the last table read, for delta coding
    // False makes the next solid entry start by reading tables.
    bool tablesRead_ = false;
    Block block_ = Block::Lz;

    // Most recent distance first, unlike a ring: entries are shifted on use.
    std::array<std::uint32_t, 4> oldDist_{};
    std::uint32_t lastLength_ = 0;
    // The low four distance bits decoded last, and how many further distances reuse them without a
    // code of their own.
    std::uint32_t prevLowDist_ = 0;
    std::uint32_t lowDistRepeat_ = 0;

    RarVmFilters filters_;
    std::vector<std::uint8_t> filterMemory_;
    std::vector<std::uint8_t> record_;

    PpmdModelH ppm_;
    bool ppmStarted_ = false;
    // The PPMd symbol that introduces a command. It stays in force across blocks until a header
    // replaces it or the state is reset.
    int ppmEscape_ = 2;

    // Set while an entry is decoded; left set when it failed, so that a solid
    // entry after it is refused instead of decoded from a broken state.
    bool damaged_ = false;
};

Unpack29::Unpack29(std::size_t windowSize)
    : windowSize_(windowSize)
    , mask_(windowSize - 1)
{
    // Masking positions needs a power of two, and the lower bound keeps the window well above
    // kWindowMargin, which computeLimit() subtracts.
    if (windowSize < kMinWindow || windowSize > kMaxWindow || (windowSize & (windowSize - 1)) != 0) {
        throw Error("RAR entry has an unsupported dictionary size");
    }
    // Zeroed, so that a match reaching back before the first byte reads zeros.
    window_.reset(static_cast<std::uint8_t*>(std::calloc(windowSize + kWindowSlack, 1)));
    if (!window_) {
        throw Error("not enough memory for the RAR dictionary");
    }
}

void Unpack29::resetState()
{
    // Clears just what can have been touched: after 100 decoded bytes that is 116, the slack
    // covering the overrun of the last copy.
    if (pos_ > 0) {
        const std::uint64_t used = std::min<std::uint64_t>(pos_ + kWindowSlack, windowSize_ + kWindowSlack);
        std::memset(window_.get(), 0, static_cast<std::size_t>(used));
    }
    pos_ = 0;
    written_ = 0;
    lengths_.fill(0);
    tablesRead_ = false;
    block_ = Block::Lz;
    oldDist_.fill(0);
    lastLength_ = 0;
    prevLowDist_ = 0;
    lowDistRepeat_ = 0;
    filters_.reset();
    ppmStarted_ = false;
    ppmEscape_ = 2;
}

void Unpack29::decode(PackedInput& in, std::uint64_t unpackedSize, UnpackedOutput& out, bool solid)
{
    if (solid && damaged_) {
        throw Error("RAR solid entry cannot be decoded after a damaged one");
    }
    if (!solid) {
        resetState();
    }
    // Positions go on growing through a solid stream; keeping them below half the range lets the
    // later additions of window and tail sizes not overflow.
    if (unpackedSize > UINT64_MAX / 2 - pos_) {
        throw Error("RAR entry has a damaged size");
    }
    damaged_ = true;
    out_ = &out;
    filters_.clearPending();
    bits_.start(in);
    entryStart_ = pos_;
    // Bytes before this belong to earlier entries; they remain as match history but are not
    // written again.
    written_ = pos_;
    entryEnd_ = pos_ + unpackedSize;

    bool needTables = !solid || !tablesRead_;
    // An empty entry without data leaves the tables and model as they were for the next solid
    // entry.
    if (unpackedSize == 0 && bits_.noBitsLeft()) {
        damaged_ = false;
        return;
    }
    bool ended = false;
    if (unpackedSize > 0) {
        if (needTables) {
            readTables();
            needTables = false;
        }
        ended = produce();
    }
    // Also reached for an empty entry that has data, which may hold the tables or end code for its
    // successor.
    if (!ended) {
        finishTail(needTables);
    }
    out_ = nullptr;
    damaged_ = false;
}

// Decodes until the entry's output is complete. True when that came with the
// end-of-file code.
bool Unpack29::produce()
{
    std::uint64_t limit = computeLimit();
    for (;;) {
        switch (step(limit)) {
        case Stop::Limit: {
            // Remembered to notice a standstill. If a pending block is longer than the window less
            // its margin, flush() can write nothing and the limit stays at or below pos_, so the
            // loop would never end.
            const std::uint64_t before = written_;
            flush();
            if (written_ >= entryEnd_) {
                return false;
            }
            limit = computeLimit();
            if (limit <= pos_ && written_ == before) {
                throw Error("RAR filter block does not fit in the dictionary");
            }
            break;
        }
        case Stop::Recompute:
            limit = computeLimit();
            break;
        case Stop::Refill:
            if (!bits_.refill()) {
                throw Error("RAR packed data ends before the entry is complete");
            }
            break;
        case Stop::EndOfFile:
            // A filter may still be holding back output, so the size check has to follow the
            // flush.
            flush();
            if (written_ < entryEnd_) {
                throw Error("RAR entry data ends before its size is reached");
            }
            return true;
        }
    }
}

// The output is complete; what follows should be the end-of-file code (or a
// new table and then that code), which matters to the next solid entry.
// Anything else (AES padding, damage) is not this entry's business: stop
// quietly.
void Unpack29::finishTail(bool needTables)
{
    const std::uint64_t tailEnd = pos_ + kTailLimit;
    try {
        if (needTables) {
            readTables();
        }
        while (pos_ < tailEnd) {
            // Applies to LZ blocks alone; in a PPMd block runPpm() tests for exhausted input
            // itself.
            if (block_ == Block::Lz && bits_.noBitsLeft()) {
                break;
            }
            // Declares the surplus bytes written, so they never reach the output and cannot hold
            // the window up. The limit of pos_ + 1 then allows one literal or match per step.
            written_ = pos_;
            const Stop stop = step(pos_ + 1);
            if (stop == Stop::EndOfFile || (stop == Stop::Refill && !bits_.refill())) {
                break;
            }
        }
    } catch (const Error&) {
    }
    written_ = pos_;
}

// Gives the position at which decoding must pause for flush(). With a 64 KiB window and nothing
// written that is 65536 - 300 = 65236 at most, and less if the entry or the first pending filter
// block ends sooner.
std::uint64_t Unpack29::computeLimit() const
{
    std::uint64_t limit = written_ + windowSize_ - kWindowMargin;
    // Past the entry's end decoding goes on only to complete a filter block that began inside it.
    if (pos_ < entryEnd_) {
        limit = std::min(limit, entryEnd_);
    }
    const auto& pending = filters_.pending();
    if (!pending.empty()) {
        const PendingFilter& f = pending.front();
        if (f.end() > pos_) {
            limit = std::min(limit, f.end());
        } else if (f.start < std::min(pos_, entryEnd_)) {
            // The block is already complete, so the next step returns at once and flush() can run
            // the filter.
            limit = pos_;
        }
    }
    return limit;
}

// Works on local copies of the cursor, position and match history. They must be stored back before
// the function returns and before endOfBlock() or readFilterLz(), which use the members.
Unpack29::Stop Unpack29::runLz(std::uint64_t limit)
{
    BitReader::Cursor c = bits_.cursor();
    const std::uint8_t* const fastLimit = bits_.fastLimit();
    std::uint8_t* const win = window_.get();
    const std::size_t mask = mask_;
    const std::size_t size = windowSize_;
    std::uint64_t pos = pos_;
    std::uint32_t dist[4] = {oldDist_[0], oldDist_[1], oldDist_[2], oldDist_[3]};
    std::uint32_t lastLength = lastLength_;
    std::uint32_t prevLow = prevLowDist_;
    std::uint32_t lowRepeat = lowDistRepeat_;
    Stop stop = Stop::Limit;

    while (pos < limit) {
        // Tested once per symbol; everything a match reads after this, with its extra bits, relies
        // on the same test.
        if (c.ptr > fastLimit) {
            stop = Stop::Refill;
            break;
        }
        c.fill();
        unsigned sym = mainTable_.decode(c);
        if (sym < 256) {
            win[pos & mask] = static_cast<std::uint8_t>(sym);
            ++pos;
            continue;
        }
        std::uint32_t len;
        std::uint32_t d;
        if (sym >= 271) {
            sym -= 271;
            len = kLengthBase[sym] + 3u;
            if (const unsigned n = kLengthBits[sym]) {
                len += c.take(n);
            }
            c.fill();
            const unsigned slot = distTable_.decode(c);
            d = kDist.base[slot] + 1;
            const unsigned n = kDist.bits[slot];
            // From slot 10 on there are at least four extra bits: the upper ones are read plainly,
            // the low four have their own code. Slot 12 has base 64 and five bits, so an upper bit
            // of 1 and a low value of 5 give 65 + 16 + 5 = 86.
            if (slot > 9) {
                if (n > 4) {
                    d += c.take(n - 4) << 4;
                }
                if (lowRepeat > 0) {
                    --lowRepeat;
                    d += prevLow;
                } else {
                    c.fill();
                    const unsigned low = lowDistTable_.decode(c);
                    // The previous low value serves this distance and the next 15.
                    if (low == 16) {
                        lowRepeat = 15;
                        d += prevLow;
                    } else {
                        d += low;
                        prevLow = low;
                    }
                }
            } else if (n > 0) {
                d += c.take(n);
            }
            // Far matches gain a byte at 0x2000 and another at 0x40000, as their codes count from
            // a longer minimum.
            if (d >= 0x2000) {
                ++len;
                if (d >= 0x40000) {
                    ++len;
                }
            }
            dist[3] = dist[2];
            dist[2] = dist[1];
            dist[1] = dist[0];
            dist[0] = d;
        } else if (sym >= 263) {
            sym -= 263;
            d = kShortBase[sym] + 1u;
            d += c.take(kShortBits[sym]);
            dist[3] = dist[2];
            dist[2] = dist[1];
            dist[1] = dist[0];
            dist[0] = d;
            len = 2;
        } else if (sym >= 259) {
            // Moves the chosen distance to the front: from a, b, c, d index 2 gives c, a, b, d.
            const unsigned index = sym - 259;
            d = dist[index];
            for (unsigned i = index; i > 0; --i) {
                dist[i] = dist[i - 1];
            }
            dist[0] = d;
            c.fill();
            const unsigned ls = lengthTable_.decode(c);
            len = kLengthBase[ls] + 2u;
            if (const unsigned n = kLengthBits[ls]) {
                len += c.take(n);
            }
        } else if (sym == 258) {
            // With no match to repeat the symbol is passed over without output.
            if (lastLength == 0) {
                continue;
            }
            len = lastLength;
            d = dist[0];
        } else {
            bits_.cursor() = c;
            pos_ = pos;
            oldDist_ = {dist[0], dist[1], dist[2], dist[3]};
            lastLength_ = lastLength;
            prevLowDist_ = prevLow;
            lowDistRepeat_ = lowRepeat;
            if (sym == 256) {
                return endOfBlock();
            }
            readFilterLz();
            return Stop::Recompute;
        }
        lastLength = len;
        // The match may end beyond limit; kWindowMargin leaves room for that.
        copyMatch(win, mask, size, pos, d, len);
        pos += len;
    }

    bits_.cursor() = c;
    pos_ = pos;
    oldDist_ = {dist[0], dist[1], dist[2], dist[3]};
    lastLength_ = lastLength;
    prevLowDist_ = prevLow;
    lowDistRepeat_ = lowRepeat;
    return stop;
}

// Turns the model's negative result into an error, so callers can use the symbol as a byte value.
int Unpack29::ppmSymbol()
{
    const int symbol = ppm_.decodeSymbol(bytes_);
    if (symbol < 0) {
        throw Error("RAR PPMd data is damaged");
    }
    return symbol;
}

Unpack29::Stop Unpack29::runPpm(std::uint64_t limit)
{
    std::uint8_t* const win = window_.get();
    while (pos_ < limit) {
        if (bits_.exhausted()) {
            return Stop::Refill;
        }
        const int symbol = ppmSymbol();
        // The escape symbol is followed by a command symbol. Commands 0, 2 and 3 leave the loop,
        // while 4 and 5 are matches.
        if (symbol == ppmEscape_) {
            switch (ppmSymbol()) {
            case 0:
                readTables();
                return Stop::Recompute;
            case 2:
                return Stop::EndOfFile;
            case 3:
                readFilterPpm();
                return Stop::Recompute;
            case 4: {
                // The distance comes high byte first, less 2: bytes 0, 1, 0 mean 256 + 2 = 258.
                // The length is 32 to 287.
                std::uint32_t d = 0;
                for (int i = 0; i < 3; ++i) {
                    d = (d << 8) | static_cast<std::uint32_t>(ppmSymbol());
                }
                const auto len = static_cast<std::uint32_t>(ppmSymbol()) + 32;
                copyMatch(win, mask_, windowSize_, pos_, d + 2, len);
                pos_ += len;
                continue;
            }
            case 5: {
                // Repeats the previous byte 4 to 259 times.
                const auto len = static_cast<std::uint32_t>(ppmSymbol()) + 4;
                copyMatch(win, mask_, windowSize_, pos_, 1, len);
                pos_ += len;
                continue;
            }
            default:
                break; // the escape character itself
            }
        }
        win[pos_ & mask_] = static_cast<std::uint8_t>(symbol);
        ++pos_;
    }
    return Stop::Limit;
}

void Unpack29::readTables()
{
    bits_.alignToByte();
    // Looked at without consuming it, because a PPMd header takes its flags from this same byte.
    const std::uint32_t head = bits_.peek16();
    if (head & 0x8000) {
        readPpmHeader();
        return;
    }
    block_ = Block::Lz;
    prevLowDist_ = 0;
    lowDistRepeat_ = 0;
    if (!(head & 0x4000)) {
        lengths_.fill(0);
    }
    bits_.readBits(2);

    std::array<std::uint8_t, kPreSymbols> pre{};
    for (std::size_t i = 0; i < kPreSymbols;) {
        const std::uint32_t len = bits_.readBits(4);
        // 15 is an escape: followed by 0 it means a real length of 15, followed by n it means n +
        // 2 zeros, so 15 and 1 give three zeros.
        if (len != 15) {
            pre[i++] = static_cast<std::uint8_t>(len);
            continue;
        }
        const std::uint32_t zeros = bits_.readBits(4);
        if (zeros == 0) {
            pre[i++] = 15;
        } else {
            for (std::uint32_t n = zeros + 2; n > 0 && i < kPreSymbols; --n) {
                pre[i++] = 0;
            }
        }
    }
    HuffmanTable preTable;
    preTable.build(pre.data(), pre.size());

    std::array<std::uint8_t, kTableSize> table{};
    for (std::size_t i = 0; i < kTableSize;) {
        bits_.ensure();
        const unsigned sym = preTable.decode(bits_.cursor());
        if (sym < 16) {
            // Lengths are changes modulo 16 to the previous table, or to zeros if the second head
            // bit was clear.
            table[i] = static_cast<std::uint8_t>((sym + lengths_[i]) & 0x0F);
            ++i;
        } else if (sym < 18) {
            // Symbol 16 repeats the previous length 3 to 10 times, 17 repeats it 11 to 138 times;
            // 18 and 19 write zeros in the same counts. Runs are cut at the table's end.
            std::uint32_t n = sym == 16 ? bits_.readBits(3) + 3 : bits_.readBits(7) + 11;
            if (i == 0) {
                throw Error("RAR code-length table is damaged");
            }
            for (; n > 0 && i < kTableSize; --n, ++i) {
                table[i] = table[i - 1];
            }
        } else {
            std::uint32_t n = sym == 18 ? bits_.readBits(3) + 3 : bits_.readBits(7) + 11;
            for (; n > 0 && i < kTableSize; --n) {
                table[i++] = 0;
            }
        }
    }
    lengths_ = table;
    const std::uint8_t* p = table.data();
    // The four codes lie end to end, starting at 0, 299, 359 and 376.
    mainTable_.build(p, kMainSymbols);
    distTable_.build(p + kMainSymbols, kDistSymbols);
    lowDistTable_.build(p + kMainSymbols + kDistSymbols, kLowDistSymbols);
    lengthTable_.build(p + kMainSymbols + kDistSymbols + kLowDistSymbols, kLengthSymbols);
    tablesRead_ = true;
}

// Starts a PPMd block from its flag byte: 0x20 restarts the model and adds a memory size byte,
// 0x40 adds a new escape symbol. Without a restart the model must still be there from an earlier
// block.
void Unpack29::readPpmHeader()
{
    bits_.enterByteMode();
    auto next = [this] {
        const int b = bits_.readByte();
        if (b < 0) {
            throw Error("RAR packed data ends early");
        }
        return b;
    };
    // The first byte still carries the PPMd flag in its top bit.
    const int flags = next();
    const bool reset = (flags & 0x20) != 0;
    int maxMB = 0;
    if (reset) {
        maxMB = next();
    } else if (!ppmStarted_ || !ppm_.ready()) {
        throw Error("RAR PPMd block continues a model that was never started");
    }
    if (flags & 0x40) {
        ppmEscape_ = next();
    }
    if (reset) {
        // Orders above 16 go up in threes: low bits of 16 give 17 and so 16 + 3 = 19, and 31 gives
        // 64.
        int maxOrder = (flags & 0x1F) + 1;
        if (maxOrder > 16) {
            maxOrder = 16 + (maxOrder - 16) * 3;
        }
        if (maxOrder == 1) {
            throw Error("RAR PPMd block has a damaged model order");
        }
        // Stays false if restart() throws, so that no later block continues a half-made model.
        ppmStarted_ = false;
        ppm_.restart(maxOrder, (static_cast<std::size_t>(maxMB) + 1) << 20);
        ppmStarted_ = true;
    }
    // Needed for each PPMd header, even when the model itself carries on.
    ppm_.initDecoder(bytes_);
    block_ = Block::Ppm;
}

// A first bit of 1 means new tables within the same entry. Otherwise two bits are used up and the
// entry's data ends: 00 keeps the tables for the next solid entry, 01 makes it read new ones.
Unpack29::Stop Unpack29::endOfBlock()
{
    const std::uint32_t head = bits_.peek16();
    if (head & 0x8000) {
        bits_.readBits(1);
        tablesRead_ = false;
        readTables();
        return Stop::Recompute;
    }
    // End of this entry's data; the second bit asks for new tables at the
    // start of the next one.
    bits_.readBits(2);
    tablesRead_ = (head & 0x4000) == 0;
    return Stop::EndOfFile;
}

// Reads one filter record. The low three bits of the first byte give its length: 0 to 5 mean 1 to
// 6 bytes, 6 means the next byte plus 7, and 7 means a 16-bit length follows.
void Unpack29::readFilterLz()
{
    const std::uint32_t first = bits_.readBits(8);
    std::uint32_t length = (first & 7) + 1;
    if (length == 7) {
        length = bits_.readBits(8) + 7;
    } else if (length == 8) {
        length = bits_.readBits(16);
    }
    if (length == 0) {
        throw Error("RAR filter record is empty");
    }
    record_.resize(length);
    for (auto& byte : record_) {
        byte = static_cast<std::uint8_t>(bits_.readBits(8));
    }
    // pos_ is passed along with the record, which is why runLz() stores its position before
    // calling here.
    filters_.addRecord(static_cast<std::uint8_t>(first), record_.data(), record_.size(), pos_, windowSize_);
}

// The same record as in readFilterLz(), but each byte is a PPMd symbol and a 16-bit length comes
// high byte first.
void Unpack29::readFilterPpm()
{
    const int first = ppmSymbol();
    std::uint32_t length = static_cast<std::uint32_t>(first & 7) + 1;
    if (length == 7) {
        length = static_cast<std::uint32_t>(ppmSymbol()) + 7;
    } else if (length == 8) {
        const auto high = static_cast<std::uint32_t>(ppmSymbol());
        length = (high << 8) | static_cast<std::uint32_t>(ppmSymbol());
    }
    if (length == 0) {
        throw Error("RAR filter record is empty");
    }
    record_.resize(length);
    for (auto& byte : record_) {
        byte = static_cast<std::uint8_t>(ppmSymbol());
    }
    filters_.addRecord(static_cast<std::uint8_t>(first), record_.data(), record_.size(), pos_, windowSize_);
}

// Writes out what is decoded, running each pending filter once its block is
// complete. A filter block holds back everything from its start.
void Unpack29::flush()
{
    auto& pending = filters_.pending();
    for (;;) {
        const std::uint64_t target = std::min(pos_, entryEnd_);
        if (!pending.empty()) {
            const PendingFilter& f = pending.front();
            if (f.start < written_) {
                // Overlaps output already written: a damaged stream.
                pending.pop_front();
                continue;
            }
            if (f.start < target) {
                emitWindow(written_, f.start);
                written_ = f.start;
                // The filter needs its whole block, so output stops at its start until more is
                // decoded.
                if (f.end() > pos_) {
                    return;
                }
                runFilterChain();
                continue;
            }
        }
        if (target > written_) {
            emitWindow(written_, target);
            written_ = target;
        }
        return;
    }
}

// Copies the block out of the ring into linear memory, runs its filter and then any further
// filters on the same block, and writes the final result.
void Unpack29::runFilterChain()
{
    auto& pending = filters_.pending();
    // Taken by value, as the queue's entry is gone after pop_front().
    const PendingFilter f = pending.front();
    pending.pop_front();

    if (filterMemory_.empty()) {
        filterMemory_.resize(kFilterMemorySize);
    }
    std::uint8_t* mem = filterMemory_.data();
    const std::size_t at = static_cast<std::size_t>(f.start) & mask_;
    // A block may cross the window's end: 1000 bytes at index 65000 of a 64 KiB window are copied
    // as 536 and 464.
    const std::size_t firstPart = std::min<std::size_t>(f.length, windowSize_ - at);
    std::memcpy(mem, window_.get() + at, firstPart);
    std::memcpy(mem + firstPart, window_.get(), f.length - firstPart);

    // Filters are given the offset within this entry, not within the solid stream.
    const auto fileOffset = static_cast<std::uint32_t>(f.start - entryStart_);
    FilterRegisters regs = f.regs;
    regs[6] = fileOffset;
    FilteredBlock result = runStandardFilter(f.type, mem, regs);
    // A following filter with the same start, and a length equal to the size just produced, takes
    // that result as its input.
    while (!pending.empty() && pending.front().start == f.start && pending.front().length == result.size) {
        const PendingFilter g = pending.front();
        pending.pop_front();
        // Each filter finds its input at the start of the memory.
        if (result.offset != 0) {
            std::memmove(mem, mem + result.offset, result.size);
        }
        regs = g.regs;
        regs[6] = fileOffset;
        result = runStandardFilter(g.type, mem, regs);
    }
    emitAt(f.start, mem + result.offset, result.size);
    // Moves on by the length of the block in the window, even if the filter's result has another
    // size.
    written_ = f.end();
}

// Writes a range of the window, clipped to the entry and split where it crosses the window's end.
void Unpack29::emitWindow(std::uint64_t from, std::uint64_t to)
{
    from = std::max(from, entryStart_);
    to = std::min(to, entryEnd_);
    while (from < to) {
        const std::size_t at = static_cast<std::size_t>(from) & mask_;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, windowSize_ - at));
        out_->write(window_.get() + at, n);
        from += n;
    }
}

// Writes filter output as if it stood at position at, dropping what falls outside the entry.
void Unpack29::emitAt(std::uint64_t at, const std::uint8_t* data, std::size_t size)
{
    const std::uint64_t from = std::max(at, entryStart_);
    const std::uint64_t to = std::min(at + size, entryEnd_);
    if (from < to) {
        out_->write(data + (from - at), static_cast<std::size_t>(to - from));
    }
}

} // namespace

std::unique_ptr<Decoder> makeUnpack29(std::size_t windowSize)
{
    return std::make_unique<Unpack29>(windowSize);
}

} // namespace formats::rar
