/*
 * Inflates a GZip file, one member after another, into buffers supplied by the caller. The header
 * parser and ISA-L share one input buffer, whose unread bytes lie between begin_ and end_. The
 * constructor parses the first header, so an object exists only when that header is valid; read
 * then inflates and, where a member ends, looks for the next. inMember_ and done_ carry the
 * position between calls, and damaged headers or data throw Error.
 */
#include "formats/libarchive/gzip_inflater.h"

#include "formats/error.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace formats::libarchive {

namespace {

// This is also the limit on what fill can be asked for, as the unread bytes must fit in the buffer
// together.
constexpr std::size_t kInputBlock = 256 * 1024;
// ISA-L counts output space in 32 bits.
constexpr std::size_t kMaxOutput = std::uint32_t(-1);

constexpr unsigned char kHeaderCrcFlag = 0x02;
constexpr unsigned char kExtraFlag = 0x04;
constexpr unsigned char kNameFlag = 0x08;
constexpr unsigned char kCommentFlag = 0x10;
constexpr unsigned char kReservedFlags = 0xe0;

[[noreturn]] void cutShort()
{
    throw Error("the GZip data is damaged: the file ends inside a member");
}

std::uint32_t crcOf(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    // The narrowing to uInt loses nothing, as callers pass no more than one input buffer at a
    // time.
    return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
}

} // namespace

GzipInflater::GzipInflater(storage::InputStream& stream, std::uint64_t base)
    : stream_(stream), state_(std::make_unique<inflate_state>()), in_(kInputBlock)
{
    stream_.seek(base);
    readHeader();
}

GzipInflater::~GzipInflater() = default;

// Keeps at least `want` unread bytes in the buffer; false when the file ends first.
bool GzipInflater::fill(std::size_t want)
{
    if (end_ - begin_ >= want) {
        return true;
    }
    // Moving the unread bytes to the front makes room behind them. Pointers into the buffer go
    // stale here, so they must be taken after fill, not before.
    if (begin_ > 0) {
        std::memmove(in_.data(), in_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    while (end_ < want) {
        // Asks for all the free space rather than just the missing bytes, which keeps the number
        // of reads low.
        const std::size_t n = stream_.read(in_.data() + end_, in_.size() - end_);
        if (n == 0) {
            return false;
        }
        end_ += n;
    }
    return true;
}

unsigned char GzipInflater::takeByte()
{
    if (!fill(1)) {
        cutShort();
    }
    return in_[begin_++];
}

// Works through the buffer in pieces and adds each to the header's CRC, so the skipped part never
// has to be in the buffer as a whole.
void GzipInflater::skip(std::size_t count, std::uint32_t& headerCrc)
{
    while (count > 0) {
        if (!fill(1)) {
            cutShort();
        }
        const std::size_t part = std::min(count, end_ - begin_);
        headerCrc = crcOf(headerCrc, in_.data() + begin_, part);
        begin_ += part;
        count -= part;
    }
}

void GzipInflater::readHeader()
{
    constexpr std::size_t kFixed = 10;
    if (!fill(kFixed)) {
        cutShort();
    }
    const unsigned char* head = in_.data() + begin_;
    if (head[0] != 0x1f || head[1] != 0x8b || head[2] != 8) {
        throw Error("not a GZip file");
    }
    // Copied out now because later refills can move or overwrite the bytes behind head.
    const unsigned char flags = head[3];
    if ((flags & kReservedFlags) != 0) {
        throw Error("the GZip data is damaged: a member's header has unknown flags");
    }
    std::uint32_t headerCrc = 0;
    skip(kFixed, headerCrc);
    if ((flags & kExtraFlag) != 0) {
        // Braced initialisers run from left to right, so the low byte is taken first: 05 01 means
        // 5 + 256 = 261 bytes.
        unsigned char length[2] = {takeByte(), takeByte()};
        headerCrc = crcOf(headerCrc, length, sizeof length);
        skip(std::size_t{length[0]} | std::size_t{length[1]} << 8, headerCrc);
    }
    // The name comes before the comment in the file, so the order of this list matters. Each text
    // runs to its zero byte, which also counts towards the header's CRC.
    for (const unsigned char text : {kNameFlag, kCommentFlag}) {
        if ((flags & text) == 0) {
            continue;
        }
        unsigned char c = 0;
        do {
            c = takeByte();
            headerCrc = crcOf(headerCrc, &c, 1);
        } while (c != 0);
    }
    if ((flags & kHeaderCrcFlag) != 0) {
        // These two bytes are the stored check itself, so they are left out of headerCrc. They
        // hold just the low 16 bits of the CRC-32.
        const unsigned lo = takeByte();
        const unsigned hi = takeByte();
        if ((lo | hi << 8) != (headerCrc & 0xffff)) {
            throw Error("the GZip data is damaged: a member's header check failed");
        }
    }
    // The init call resets the state for a new member, so crc_flag has to be set after it.
    isal_inflate_init(state_.get());
    // Raw deflate; ISA-L reads the trailer after it and checks CRC-32 and length.
    state_->crc_flag = ISAL_GZIP_NO_HDR_VER;
    inMember_ = true;
}

// After a member: another one starts only at its magic and method.
bool GzipInflater::memberFollows()
{
    // Too few bytes, or bytes that do not match, end the data quietly. Once the three match, the
    // whole header is required, and readHeader throws if it is bad.
    if (!fill(3)) {
        return false;
    }
    const unsigned char* next = in_.data() + begin_;
    if (next[0] != 0x1f || next[1] != 0x8b || next[2] != 8) {
        return false;
    }
    readHeader();
    return true;
}

std::size_t GzipInflater::read(unsigned char* out, std::size_t size)
{
    inflate_state* state = state_.get();
    std::size_t produced = 0;
    while (produced < size && !done_) {
        if (!inMember_) {
            if (!memberFollows()) {
                done_ = true;
                break;
            }
        }
        if (begin_ == end_ && !fill(1)) {
            cutShort();
        }
        // Both positions are kept so that a call which moves neither can be recognised below.
        const std::size_t before = begin_;
        const std::size_t producedBefore = produced;
        state->next_in = in_.data() + begin_;
        state->avail_in = static_cast<std::uint32_t>(end_ - begin_);
        state->next_out = out + produced;
        // A larger request is served over several turns of the loop, each within ISA-L's 32-bit
        // count.
        state->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(size - produced, kMaxOutput));
        const int result = isal_inflate(state);
        // ISA-L moves its pointers to where it stopped; turned back into offsets, they leave the
        // bytes after this member's trailer unread for memberFollows.
        begin_ = static_cast<std::size_t>(state->next_in - in_.data());
        produced = static_cast<std::size_t>(state->next_out - out);
        // This code is negative too, so it must be tested before the general case, or its own
        // message would never appear.
        if (result == ISAL_INCORRECT_CHECKSUM) {
            throw Error("the GZip data is damaged: its CRC or length check failed");
        }
        if (result < 0) {
            throw Error("the GZip data is damaged: its compressed data is not valid");
        }
        // A finished member sends the next turn to look for another header. Otherwise, after a
        // call without progress, fill is asked for one byte more than is unread: with 3 left it
        // wants 4, which fails only at the end of the file.
        if (state->block_state == ISAL_BLOCK_FINISH) {
            inMember_ = false;
        } else if (begin_ == before && produced == producedBefore && !fill(end_ - begin_ + 1)) {
            // Nothing taken, nothing given: it waits for input the file does not have.
            cutShort();
        }
    }
    // For a non-zero size, 0 comes back only after the last member, and a short count means that
    // the data ended in this call.
    return produced;
}

} // namespace formats::libarchive
