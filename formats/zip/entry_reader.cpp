/*
 * The constructor links raw data, optional decryption and decompression, and read() pulls content
 * through that chain while adding up its length and CRC. Both are compared with the record only
 * when a read of nonzero size gets no bytes, so consumers must read until 0. The record is kept by
 * reference and must outlive the reader.
 */
#include "formats/zip/entry_reader.h"

#include "formats/error.h"
#include "formats/zip/decompressors.h"
#include "formats/zip/entry_decryption.h"
#include "formats/zip/zip_records.h"

#include <isa-l/crc.h>

namespace formats::zip {

EntryReader::EntryReader(storage::InputStream& stream, const DirectoryRecord& record, const QByteArray& password)
    : record_(record), raw_(stream, record.dataOffset, record.compressedSize)
{
    ByteSource* compressed = &raw_;
    std::uint16_t method = record.method;
    if (record.aes) {
        decrypted_ = makeWinZipAesDecryptor(raw_, record.compressedSize, password, record.aes->strength);
        compressed = decrypted_.get();
        method = record.aes->method;
    } else if ((record.flags & kFlagEncrypted) != 0) {
        // With a data descriptor the CRC was not known when the header was
        // encrypted: the zipper checks against the time instead.
        const auto checkByte = static_cast<std::uint8_t>(
            (record.flags & kFlagDataDescriptor) != 0 ? record.dosTime >> 8 : record.crc >> 24);
        // A CRC of 0xA1B2C3D4 gives 0xA1; with a data descriptor, a time of 0x7C42 gives 0x7C.
        decrypted_ = makePkwareDecryptor(raw_, password, checkByte);
        compressed = decrypted_.get();
    }
    decoded_ = makeDecompressor(method, record.flags, record.uncompressedSize, *compressed);
}

std::size_t EntryReader::read(unsigned char* out, std::size_t size)
{
    if (checked_) {
        return 0;
    }
    const std::size_t n = decoded_->read(out, size);
    // length_ never passes the recorded size, so the subtraction cannot wrap: at 90 of 100 bytes,
    // 11 more throw.
    if (n > record_.uncompressedSize - length_) {
        throw Error("the data is damaged: it is longer than its recorded size");
    }
    crc_ = crc32_gzip_refl(crc_, out, n);
    length_ += n;
    // A read of size 0 also returns 0 but says nothing about the end.
    if (n == 0 && size > 0) {
        if (record_.aes) {
            // The authentication code covers the whole ciphertext, also what
            // a decoder left unread after its stream ended.
            unsigned char rest[16 * 1024];
            while (decrypted_->read(rest, sizeof rest) > 0) {
            }
        }
        check(record_, length_, crc_);
        // Set only once the check has passed, so a mismatch is not followed by a normal end here.
        checked_ = true;
    }
    return n;
}

bool EntryReader::crcKept(const DirectoryRecord& record)
{
    return !record.aes || record.aes->vendorVersion != 2;
}

void EntryReader::check(const DirectoryRecord& record, std::uint64_t length, std::uint32_t crc)
{
    if (length != record.uncompressedSize) {
        throw Error("the data is damaged: it is shorter than its recorded size");
    }
    if (crcKept(record) && crc != record.crc) {
        throw Error("the data is damaged: its CRC does not match");
    }
}

} // namespace formats::zip
