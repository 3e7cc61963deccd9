#pragma once

// Input and output ends for driving the old RAR decoders in tests.

#include "formats/rar/decoder.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace unpackold {

// Hands out a byte array in pieces of at most maxChunk bytes.
class BufferInput : public formats::rar::PackedInput {
public:
    explicit BufferInput(QByteArray data, std::size_t maxChunk = SIZE_MAX);
    std::size_t read(std::uint8_t* buffer, std::size_t size) override;

private:
    QByteArray data_;
    std::size_t maxChunk_;
    std::size_t pos_ = 0;
};

// Digests what it is given without keeping it.
class DigestOutput : public formats::rar::UnpackedOutput {
public:
    void write(const std::uint8_t* data, std::size_t size) override;

    std::uint64_t size() const { return size_; }
    std::uint32_t crc32() const { return crc_; }
    QString sha256();
    std::size_t largestWrite() const { return largestWrite_; }
    std::size_t writes() const { return writes_; }

private:
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    QCryptographicHash sha_{QCryptographicHash::Sha256};
    std::size_t largestWrite_ = 0;
    std::size_t writes_ = 0;
};

struct DecodeResult {
    bool threw = false;
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
};

// Decodes one entry; a formats::Error is reported in the result, any other
// exception escapes.
DecodeResult decodeEntry(formats::rar::Decoder& decoder, const QByteArray& packed, std::uint64_t unpackedSize,
                         bool solid, std::size_t maxChunk = SIZE_MAX);

} // namespace unpackold
