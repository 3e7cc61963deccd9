/*
 * Converts a password to the byte forms used for key derivation, either UTF-16 with the low byte
 * first or UTF-8 up to the first NUL. Both cap the length and hand the bytes over as SecretBytes.
 */
#include "formats/rar/password_encoding.h"

#include <QByteArray>

namespace formats::rar {

SecretBytes passwordUtf16le(const QString& password)
{
    // The limit counts UTF-16 units, so the result has up to twice as many bytes.
    const qsizetype units = std::min(password.size(), kMaxPasswordLength);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(units) * 2);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = password[i].unicode();
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return SecretBytes(std::move(bytes));
}

SecretBytes passwordLegacyBytes(const QString& password)
{
    QByteArray utf8 = password.toUtf8();
    qsizetype length = utf8.indexOf('\0');
    if (length < 0) {
        length = utf8.size();
    }
    // Here the limit counts bytes and may cut a multi-byte character.
    length = std::min(length, kMaxPasswordLength);
    std::vector<std::uint8_t> bytes(utf8.constData(), utf8.constData() + length);
    wipeBytes(utf8.data(), static_cast<std::size_t>(utf8.size()));
    return SecretBytes(std::move(bytes));
}

} // namespace formats::rar
