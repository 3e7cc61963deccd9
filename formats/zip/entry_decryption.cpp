/*
 * Both makers throw formats::Error as soon as they are called, so constructing an EntryReader for
 * an encrypted entry fails there, before the password or raw data is used.
 */
#include "formats/zip/entry_decryption.h"

#include "formats/error.h"

namespace formats::zip {

std::unique_ptr<ByteSource> makePkwareDecryptor(ByteSource& /*raw*/, const QByteArray& /*password*/,
                                                std::uint8_t /*checkByte*/)
{
    throw Error("PKWARE decryption is not built yet");
}

std::unique_ptr<ByteSource> makeWinZipAesDecryptor(ByteSource& /*raw*/, std::uint64_t /*rawSize*/,
                                                   const QByteArray& /*password*/, int /*strength*/)
{
    throw Error("WinZip-AES decryption is not built yet");
}

} // namespace formats::zip
