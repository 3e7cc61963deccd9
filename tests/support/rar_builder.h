#pragma once

// Builds RAR 2.9-style archives for tests: stored entries (or given packed
// bytes for a method a test decoder understands), plain or encrypted with
// our own key derivation and ciphers, split into volumes at chosen offsets of
// the packed data, with 64-bit size fields, any name bytes and deliberate
// damage where a test needs it.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

enum class RarCipher { None, Aes, Rar20, Rar15 };

struct RarBuildEntry {
    QByteArray name;                 // the name field's bytes (OEM or UTF-8)
    std::optional<QString> wideName; // Unicode flag with "name NUL encoded(wideName)"
    bool utf8Flag = false;           // Unicode flag with the field as UTF-8 (no NUL)
    QByteArray data;                 // unpacked content
    std::optional<QByteArray> packed; // packed bytes, for methods other than stored
    std::uint8_t method = 0x30;
    int unpackVersion = 29;
    std::uint8_t hostOs = 2;
    std::uint32_t attributes = 0x20;
    std::uint8_t blockType = 0x74; // 0x7A makes a service block
    bool directory = false;
    bool solid = false;
    unsigned dictionaryBits = 0;
    RarCipher cipher = RarCipher::None;
    QString password;
    std::optional<std::array<std::uint8_t, 8>> salt; // AES only
    bool largeSizes = false;                          // 64-bit size fields
    std::optional<std::uint64_t> declaredSize;        // UNP_SIZE other than the data's
    std::optional<std::uint32_t> crc;                 // FILE_CRC other than the data's
    bool extendedTime = false;
    bool corruptHeaderCrc = false;
    std::vector<std::uint64_t> splitAt; // packed offsets where the next volume takes over
    bool startsVolume = false;          // put this entry at the start of a new volume
};

struct RarBuildOptions {
    std::uint16_t mainFlags = 0;  // added to the volume flags the layout needs
    bool volumeFlag = false;      // set the volume flag even for one volume
    bool endBlock = true;
    bool volumeNumbers = true;    // end blocks carry the volume number
    QByteArray sfxStub;           // bytes before the first volume's marker
};

// One archive per volume, in volume order.
std::vector<QByteArray> buildRarVolumes(const std::vector<RarBuildEntry>& entries, const RarBuildOptions& options = {});
// For layouts that make one volume.
QByteArray buildRar(const std::vector<RarBuildEntry>& entries, const RarBuildOptions& options = {});

// The name field of the Unicode flag: oem, NUL, then wide in RAR's compact
// encoding (all four opcodes are used where they fit).
QByteArray encodeWideName(const QByteArray& oem, const QString& wide);

// A stored file entry with the usual defaults.
RarBuildEntry storedEntry(const QByteArray& name, const QByteArray& data);

} // namespace testsupport
