#pragma once

// The cipher an encrypted entry's packed data goes through, chosen by its
// unpack version: AES-128-CBC from 2.9 on, the RAR 2.0 block cipher for 2.0
// and 2.6, the RAR 1.5 stream cipher for 1.5.

#include "formats/rar/file_header.h"
#include "formats/rar/key_cache.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace formats::rar {

class EntryDecryptor {
public:
    virtual ~EntryDecryptor() = default;
    // decrypt() takes whole multiples of this; a shorter tail at the end of
    // the data cannot be decrypted and is dropped.
    virtual std::size_t blockSize() const = 0;
    virtual void decrypt(std::uint8_t* data, std::size_t size) = 0;
};

// Throws formats::Error for an unpack version without a known cipher.
std::unique_ptr<EntryDecryptor> makeEntryDecryptor(const FileHeader& header, const QString& password,
                                                   KeyCache& keys);

} // namespace formats::rar
