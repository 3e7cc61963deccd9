#include "deflate64_streams.h"

#include "formats/zip/decompressors.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace ziptest {

namespace {

std::uint32_t le(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Length symbols 257..285 and distance codes 0..31 as Deflate64 defines them.
struct CodeRange {
    unsigned base;
    unsigned extra;
};

std::vector<CodeRange> lengthCodes()
{
    std::vector<CodeRange> codes;
    const unsigned extras[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    unsigned base = 3;
    for (unsigned extra : extras) {
        codes.push_back({base, extra});
        base += 1u << extra;
    }
    codes.push_back({3, 16});
    return codes;
}

std::vector<CodeRange> distanceCodes()
{
    std::vector<CodeRange> codes;
    unsigned base = 1;
    for (unsigned code = 0; code < 32; ++code) {
        const unsigned extra = code < 4 ? 0 : code / 2 - 1;
        codes.push_back({base, extra});
        base += 1u << extra;
    }
    return codes;
}

// The first code whose range holds `value`.
unsigned findCode(const std::vector<CodeRange>& codes, unsigned value)
{
    for (unsigned i = 0; i < codes.size(); ++i) {
        if (value >= codes[i].base && value - codes[i].base < (1u << codes[i].extra)) {
            return i;
        }
    }
    ADD_FAILURE() << "no code for " << value;
    return 0;
}

} // namespace

PackedEntry packDeflate64(const QByteArray& content, int level)
{
    testsupport::TempDir dir;
    dir.write("content.bin", content);
    testsupport::mustRun("7zz", {"a", "-bd", "-tzip", "-mm=Deflate64", QString("-mx=%1").arg(level), "packed.zip",
                                 "content.bin"},
                         dir.path());
    const QByteArray zip = testsupport::readAll(dir.file("packed.zip"));
    PackedEntry entry;
    EXPECT_GE(zip.size(), 30);
    if (zip.size() < 30) {
        return entry;
    }
    EXPECT_EQ(le(zip, 0, 4), 0x04034B50u);
    EXPECT_EQ(le(zip, 6, 2) & 0x0008, 0u) << "sizes are not in the local header";
    const std::uint32_t method = le(zip, 8, 2);
    entry.crc = le(zip, 14, 4);
    const std::uint32_t packedSize = le(zip, 18, 4);
    entry.size = le(zip, 22, 4);
    const qsizetype start = 30 + le(zip, 26, 2) + le(zip, 28, 2);
    EXPECT_EQ(entry.size, std::uint64_t(content.size()));
    EXPECT_LE(start + qsizetype(packedSize) + 4, zip.size());
    EXPECT_EQ(method, formats::zip::kMethodDeflate64);
    entry.stream = zip.mid(start, packedSize);
    // The recorded size must end the stream exactly where the directory begins.
    EXPECT_EQ(zip.mid(start + packedSize, 4), QByteArray("PK\x01\x02", 4));
    return entry;
}

QByteArray decodeDeflate64(const QByteArray& stream, std::size_t readSize, std::size_t inputPiece)
{
    MemorySource source(stream, inputPiece);
    auto decoder = formats::zip::makeDeflate64Decoder(source);
    QByteArray out;
    std::vector<unsigned char> buffer(readSize);
    while (std::size_t got = decoder->read(buffer.data(), buffer.size())) {
        EXPECT_LE(got, readSize);
        out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(got));
    }
    // The end stays the end.
    EXPECT_EQ(decoder->read(buffer.data(), buffer.size()), 0u);
    return out;
}

void StreamWriter::bits(std::uint32_t value, unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        if (bitPos_ % 8 == 0) {
            out_.push_back(0);
        }
        out_.back() |= ((value >> i) & 1) << (bitPos_ % 8);
        ++bitPos_;
    }
}

void StreamWriter::huffman(std::uint32_t code, unsigned length)
{
    for (unsigned i = length; i-- > 0;) {
        bits((code >> i) & 1, 1);
    }
}

void StreamWriter::alignToByte()
{
    bitPos_ = (bitPos_ + 7) / 8 * 8;
}

void StreamWriter::stored(const QByteArray& bytes, bool final)
{
    bits(final ? 1 : 0, 1);
    bits(0, 2);
    alignToByte();
    bits(std::uint32_t(bytes.size()), 16);
    bits(~std::uint32_t(bytes.size()) & 0xFFFF, 16);
    for (char byte : bytes) {
        bits(static_cast<unsigned char>(byte), 8);
    }
    expected_ += bytes;
}

void StreamWriter::beginFixed(bool final)
{
    bits(final ? 1 : 0, 1);
    bits(1, 2);
}

void StreamWriter::rawLengthCode(unsigned symbol)
{
    if (symbol < 144) {
        huffman(0x30 + symbol, 8);
    } else if (symbol < 256) {
        huffman(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        huffman(symbol - 256, 7);
    } else {
        huffman(0xC0 + symbol - 280, 8);
    }
}

void StreamWriter::literal(unsigned char byte)
{
    rawLengthCode(byte);
    expected_ += char(byte);
}

void StreamWriter::match(unsigned length, unsigned distance, bool viaCode285)
{
    static const auto lengths = lengthCodes();
    static const auto distances = distanceCodes();
    const unsigned lengthCode = viaCode285 ? 28 : findCode(lengths, length);
    rawLengthCode(257 + lengthCode);
    bits(length - lengths[lengthCode].base, lengths[lengthCode].extra);
    const unsigned distanceCode = findCode(distances, distance);
    huffman(distanceCode, 5);
    bits(distance - distances[distanceCode].base, distances[distanceCode].extra);
    for (unsigned i = 0; i < length; ++i) {
        const qsizetype from = expected_.size() - qsizetype(distance);
        expected_ += from >= 0 ? expected_[from] : '?';
    }
}

void StreamWriter::endBlock()
{
    rawLengthCode(256);
}

QByteArray StreamWriter::bytes() const
{
    return QByteArray(reinterpret_cast<const char*>(out_.data()), qsizetype(out_.size()));
}

} // namespace ziptest
