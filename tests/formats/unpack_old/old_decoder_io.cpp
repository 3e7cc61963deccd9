/*
 * Feeds a decoder from memory and reduces its output to a size, a CRC-32 and a SHA-256 as it
 * arrives, so that entries can be checked without storing what they unpack to.
 */
#include "old_decoder_io.h"

#include "formats/error.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace unpackold {

BufferInput::BufferInput(QByteArray data, std::size_t maxChunk)
    : data_(std::move(data))
    , maxChunk_(maxChunk)
{
}

std::size_t BufferInput::read(std::uint8_t* buffer, std::size_t size)
{
    // The last term falls to zero once all data is given, so further reads return 0 as the end of
    // input.
    const std::size_t n = std::min({size, maxChunk_, static_cast<std::size_t>(data_.size()) - pos_});
    std::memcpy(buffer, data_.constData() + pos_, n);
    pos_ += n;
    return n;
}

void DigestOutput::write(const std::uint8_t* data, std::size_t size)
{
    size_ += size;
    // Zero is zlib's starting value, so each piece continues the CRC of those before it.
    crc_ = static_cast<std::uint32_t>(::crc32(crc_, data, static_cast<uInt>(size)));
    sha_.addData(QByteArrayView(data, static_cast<qsizetype>(size)));
    largestWrite_ = std::max(largestWrite_, size);
    ++writes_;
}

QString DigestOutput::sha256()
{
    return QString::fromLatin1(sha_.result().toHex());
}

DecodeResult decodeEntry(formats::rar::Decoder& decoder, const QByteArray& packed, std::uint64_t unpackedSize,
                         bool solid, std::size_t maxChunk)
{
    BufferInput in(packed, maxChunk);
    DigestOutput out;
    DecodeResult result;
    try {
        decoder.decode(in, unpackedSize, out, solid);
    } catch (const formats::Error&) {
        result.threw = true;
    }
    // Filled in after a throw as well, showing how much came out before the error.
    result.size = out.size();
    result.crc32 = out.crc32();
    return result;
}

} // namespace unpackold
