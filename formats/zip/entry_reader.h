#pragma once

#include "formats/zip/byte_source.h"
#include "formats/zip/entry_data.h"
#include "formats/zip/zip_directory.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace formats::zip {

// An entry's content through its whole read chain: raw data, decryption,
// decompression. Once the decoder ends, the length and the CRC-32 are checked
// against the directory; a mismatch throws formats::Error, as does a wrong
// password (when the reader is made) and damaged data.
class EntryReader final : public ByteSource {
public:
    // `password` (UTF-8) is only read for an encrypted entry.
    EntryReader(storage::InputStream& stream, const DirectoryRecord& record, const QByteArray& password);
    std::size_t read(unsigned char* out, std::size_t size) override;

    // The CRC-32 the entry's content must have, and whether it is kept at all
    // (WinZip-AES AE-2 sets it to zero; its authentication code stands in).
    static bool crcKept(const DirectoryRecord& record);
    // Throws unless `length` and `crc` are what the directory records.
    static void check(const DirectoryRecord& record, std::uint64_t length, std::uint32_t crc);

private:
    const DirectoryRecord& record_;
    EntryData raw_;
    std::unique_ptr<ByteSource> decrypted_;
    std::unique_ptr<ByteSource> decoded_;
    std::uint64_t length_ = 0;
    std::uint32_t crc_ = 0;
    bool checked_ = false;
};

} // namespace formats::zip
