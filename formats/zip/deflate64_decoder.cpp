// Deflate64: the block structure of Deflate with a 64 KiB window, length code
// 285 standing for 3 plus 16 extra bits, and distance codes 30 and 31.

#include "formats/zip/decompressors.h"
#include "formats/zip/deflate64_huffman.h"

#include "formats/error.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace formats::zip {

namespace {

using namespace deflate64;

constexpr std::size_t kHistory = 64 * 1024;
// Output decoded per turn; a turn may overrun it by one match.
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kMaxMatch = 3 + 65535;
// Matches are copied 16 bytes at a time and may write this far past their end.
constexpr std::size_t kCopySlack = 64;
constexpr std::size_t kInputSize = 64 * 1024;
// Zeros after the last input byte, so the 64-bit loads need no bounds checks.
constexpr std::size_t kInputPad = 64;
// The most input one symbol with its extra bits and distance may load.
constexpr std::ptrdiff_t kSymbolInput = 16;

constexpr unsigned kLiteralBits = 10;
constexpr unsigned kDistanceBits = 8;
constexpr unsigned kCodeLengthBits = 7;

struct Alphabets {
    std::array<SymbolMeaning, 288> literal{};
    std::array<SymbolMeaning, 32> distance{};
    std::array<SymbolMeaning, 19> codeLength{};

    Alphabets()
    {
        for (std::uint32_t symbol = 0; symbol < 256; ++symbol) {
            literal[symbol] = makeEntry(0, kLiteral, 0, symbol);
        }
        literal[256] = makeEntry(0, kEnd, 0, 0);
        for (std::uint32_t i = 0; i < 28; ++i) {
            const std::uint32_t extra = i < 8 ? 0 : i / 4 - 1;
            const std::uint32_t base = i < 8 ? 3 + i : ((4 + (i & 3)) << extra) + 3;
            literal[257 + i] = makeEntry(0, kBase, extra, base);
        }
        literal[285] = makeEntry(0, kBase, 16, 3);
        literal[286] = literal[287] = makeEntry(0, kInvalid, 0, 0);
        for (std::uint32_t code = 0; code < 32; ++code) {
            const std::uint32_t extra = code < 4 ? 0 : code / 2 - 1;
            const std::uint32_t base = code < 4 ? 1 + code : (2u << extra) + 1 + ((code & 1) << extra);
            distance[code] = makeEntry(0, kBase, extra, base);
        }
        for (std::uint32_t symbol = 0; symbol < 19; ++symbol) {
            codeLength[symbol] = makeEntry(0, kLiteral, 0, symbol);
        }
    }
};

const Alphabets& alphabets()
{
    static const Alphabets instance;
    return instance;
}

struct FixedTables {
    HuffmanTable literal;
    HuffmanTable distance;

    FixedTables()
    {
        std::array<std::uint8_t, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        literal.build(lengths.data(), lengths.size(), alphabets().literal.data(), kLiteralBits, false, "literal");
        std::fill(lengths.begin(), lengths.begin() + 32, 5);
        distance.build(lengths.data(), 32, alphabets().distance.data(), kDistanceBits, false, "distance");
    }
};

const FixedTables& fixedTables()
{
    static const FixedTables instance;
    return instance;
}

inline std::uint64_t load64(const unsigned char* p)
{
    std::uint64_t value;
    std::memcpy(&value, p, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Tops the bit buffer up to at least 56 bits. Bits above `count` hold the
// following input bytes, so a later load may OR them in again unchanged.
inline void refillBits(std::uint64_t& bits, unsigned& count, const unsigned char*& in)
{
    bits |= load64(in) << count;
    in += (63 - count) >> 3;
    count |= 56;
}

inline std::uint32_t lowBits(std::uint64_t bits, unsigned n)
{
    return std::uint32_t(bits) & ((std::uint32_t(1) << n) - 1);
}

class Deflate64Decoder final : public ByteSource {
public:
    explicit Deflate64Decoder(ByteSource& in)
        : in_(in), input_(new unsigned char[kInputSize + kInputPad]),
          window_(new unsigned char[kHistory + kChunk + kMaxMatch + kCopySlack])
    {
        inPtr_ = inEnd_ = input_.get();
    }

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        if (!failure_.empty()) {
            throw Error(failure_);
        }
        try {
            while (served_ == pos_) {
                if (state_ == State::Done) {
                    return 0;
                }
                decodeTurn();
            }
        } catch (const Error& error) {
            failure_ = error.what();
            throw;
        }
        const std::size_t count = std::min(size, pos_ - served_);
        std::memcpy(out, window_.get() + served_, count);
        served_ += count;
        return count;
    }

private:
    enum class State { Header, Stored, Codes, Done };

    void decodeTurn()
    {
        if (pos_ >= kHistory + kChunk) {
            std::memmove(window_.get(), window_.get() + pos_ - kHistory, kHistory);
            pos_ = served_ = kHistory;
        }
        while (pos_ < kHistory + kChunk && state_ != State::Done) {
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

    // Keeps kSymbolInput bytes (or the padded end) ahead of the read position
    // and notices a stream that needed bits past its input.
    void ensureInput()
    {
        if (inEnd_ - inPtr_ < kSymbolInput) {
            if (!ended_) {
                refillInput();
            }
            if (ended_) {
                checkOverrun();
            }
        }
    }

    void refillInput()
    {
        const std::size_t kept = std::size_t(inEnd_ - inPtr_);
        std::memmove(input_.get(), inPtr_, kept);
        inPtr_ = input_.get();
        inEnd_ = input_.get() + kept;
        while (inEnd_ - inPtr_ < kSymbolInput) {
            const std::size_t got = in_.read(inEnd_, kInputSize - std::size_t(inEnd_ - input_.get()));
            if (got == 0) {
                ended_ = true;
                std::memset(inEnd_, 0, kInputPad);
                return;
            }
            inEnd_ += got;
        }
    }

    void checkOverrun() const
    {
        if (ended_ && (inPtr_ - inEnd_) * 8 > std::ptrdiff_t(bitCount_)) {
            throw Error("Deflate64 data is cut short");
        }
    }

    // Damage seen in bits read past the input's end is really a cut stream.
    [[noreturn]] void damaged(const char* what) const
    {
        checkOverrun();
        throw Error(std::string("Deflate64 data is damaged: ") + what);
    }

    std::uint32_t takeBits(unsigned n)
    {
        if (bitCount_ < n) {
            ensureInput();
            refillBits(bits_, bitCount_, inPtr_);
        }
        const std::uint32_t value = lowBits(bits_, n);
        bits_ >>= n;
        bitCount_ -= n;
        return value;
    }

    void readBlockHeader()
    {
        if (finalBlock_) {
            checkOverrun();
            state_ = State::Done;
            return;
        }
        const std::uint32_t header = takeBits(3);
        finalBlock_ = header & 1;
        switch (header >> 1) {
        case 0: {
            takeBits(bitCount_ & 7);
            const std::uint32_t length = takeBits(16);
            const std::uint32_t complement = takeBits(16);
            checkOverrun();
            if (length != (~complement & 0xFFFF)) {
                damaged("a stored block's length does not match its complement");
            }
            storedLeft_ = length;
            state_ = State::Stored;
            break;
        }
        case 1:
            literal_ = &fixedTables().literal;
            distance_ = &fixedTables().distance;
            state_ = State::Codes;
            break;
        case 2:
            readDynamicTables();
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
        static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const unsigned literalCount = takeBits(5) + 257;
        const unsigned distanceCount = takeBits(5) + 1;
        const unsigned codeLengthCount = takeBits(4) + 4;
        std::array<std::uint8_t, 19> codeLengthLengths{};
        for (unsigned i = 0; i < codeLengthCount; ++i) {
            codeLengthLengths[kOrder[i]] = std::uint8_t(takeBits(3));
        }
        checkOverrun();
        codeLengthTable_.build(codeLengthLengths.data(), 19, alphabets().codeLength.data(), kCodeLengthBits, false,
                               "code length");

        std::array<std::uint8_t, 288 + 32> lengths{};
        const unsigned total = literalCount + distanceCount;
        const std::uint32_t* table = codeLengthTable_.entries();
        for (unsigned i = 0; i < total;) {
            if (bitCount_ < kCodeLengthBits) {
                ensureInput();
                refillBits(bits_, bitCount_, inPtr_);
            }
            const std::uint32_t entry = table[lowBits(bits_, kCodeLengthBits)];
            if (entryKind(entry) != kLiteral) {
                damaged("invalid code length code");
            }
            bits_ >>= entryBits(entry);
            bitCount_ -= entryBits(entry);
            const std::uint32_t symbol = entryValue(entry);
            if (symbol < 16) {
                lengths[i++] = std::uint8_t(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat = 0;
            if (symbol == 16) {
                if (i == 0) {
                    damaged("a code length repeats before the first one");
                }
                value = lengths[i - 1];
                repeat = 3 + takeBits(2);
            } else if (symbol == 17) {
                repeat = 3 + takeBits(3);
            } else {
                repeat = 11 + takeBits(7);
            }
            if (i + repeat > total) {
                damaged("code lengths run past their count");
            }
            std::fill_n(lengths.begin() + i, repeat, value);
            i += repeat;
        }
        checkOverrun();
        if (lengths[256] == 0) {
            damaged("the block has no end code");
        }
        dynamicLiteral_.build(lengths.data(), literalCount, alphabets().literal.data(), kLiteralBits, false,
                              "literal/length");
        dynamicDistance_.build(lengths.data() + literalCount, distanceCount, alphabets().distance.data(),
                               kDistanceBits, true, "distance");
    }

    void copyStored()
    {
        unsigned char* const window = window_.get();
        const std::size_t limit = kHistory + kChunk;
        while (storedLeft_ > 0 && pos_ < limit) {
            if (bitCount_ >= 8) {
                window[pos_++] = static_cast<unsigned char>(bits_);
                bits_ >>= 8;
                bitCount_ -= 8;
                --storedLeft_;
                continue;
            }
            // The bits above the count are the bytes at inPtr_, copied directly now.
            bits_ = 0;
            if (inPtr_ == inEnd_) {
                if (ended_) {
                    throw Error("Deflate64 data is cut short");
                }
                refillInput();
                continue;
            }
            const std::size_t count =
                std::min({std::size_t(storedLeft_), limit - pos_, std::size_t(inEnd_ - inPtr_)});
            std::memcpy(window + pos_, inPtr_, count);
            pos_ += count;
            inPtr_ += count;
            storedLeft_ -= std::uint32_t(count);
        }
        if (storedLeft_ == 0) {
            state_ = State::Header;
        }
    }

    void decodeCodes();

    ByteSource& in_;
    std::unique_ptr<unsigned char[]> input_;
    std::unique_ptr<unsigned char[]> window_;
    const unsigned char* inPtr_;
    unsigned char* inEnd_;
    bool ended_ = false;
    std::uint64_t bits_ = 0;
    unsigned bitCount_ = 0;

    State state_ = State::Header;
    bool finalBlock_ = false;
    std::uint32_t storedLeft_ = 0;
    const HuffmanTable* literal_ = nullptr;
    const HuffmanTable* distance_ = nullptr;
    HuffmanTable dynamicLiteral_;
    HuffmanTable dynamicDistance_;
    HuffmanTable codeLengthTable_;

    std::size_t pos_ = 0;     // end of the decoded bytes in window_
    std::size_t served_ = 0;  // end of the bytes handed out
    std::string failure_;
};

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
        std::memset(out, *from, length);
    } else if (distance >= 8) {
        do {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        } while (out < end);
    } else {
        do {
            *out++ = *from++;
        } while (out < end);
    }
}

// The hot loop: state lives in locals and goes back to the members on every exit.
void Deflate64Decoder::decodeCodes()
{
    unsigned char* const window = window_.get();
    const std::size_t limit = kHistory + kChunk;
    const std::uint32_t* const literals = literal_->entries();
    const std::uint64_t literalMask = literal_->primaryMask();
    const unsigned literalBits = literal_->primaryBits();
    const std::uint32_t* const distances = distance_->entries();
    const std::uint64_t distanceMask = distance_->primaryMask();
    const unsigned distanceBits = distance_->primaryBits();

    std::size_t pos = pos_;
    std::uint64_t bits = bits_;
    unsigned count = bitCount_;
    const unsigned char* in = inPtr_;
    const auto save = [&] {
        pos_ = pos;
        bits_ = bits;
        bitCount_ = count;
        inPtr_ = in;
    };

    for (;;) {
        if (inEnd_ - in < kSymbolInput) [[unlikely]] {
            save();
            ensureInput();
            in = inPtr_;
        }
        if (pos >= limit) {
            break;
        }
        refillBits(bits, count, in);
        std::uint32_t entry = literals[bits & literalMask];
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
            if (kind == kEnd) {
                checkOverrun();
                state_ = State::Header;
                return;
            }
            damaged("invalid literal/length code");
        }
        const std::size_t length = entryValue(entry) + lowBits(bits, entryExtra(entry));
        bits >>= entryExtra(entry);
        count -= entryExtra(entry);

        refillBits(bits, count, in);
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
        if (distance > pos) [[unlikely]] {
            save();
            damaged("a distance reaches back before the start");
        }
        copyMatch(window + pos, distance, length);
        pos += length;
    }
    save();
}

} // namespace

std::unique_ptr<ByteSource> makeDeflate64Decoder(ByteSource& in)
{
    return std::make_unique<Deflate64Decoder>(in);
}

} // namespace formats::zip
