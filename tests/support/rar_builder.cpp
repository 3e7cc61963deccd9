/*
 * Builds RAR archives in memory, byte by byte, including ones whose headers disagree with their
 * data. buildRarVolumes encrypts each entry, cuts it into parts, lets fileHeader put a header
 * before each part, and wraps every volume in signature, main header and optional end block.
 * Headers start in baseHeader and must end in finishHeader, which computes their size and CRC from
 * the finished bytes. Nothing is compressed here: an entry's data is stored as given unless the
 * entry brings its own packed bytes.
 */
#include "rar_builder.h"

#include "formats/rar/aes_cbc.h"
#include "formats/rar/aes_kdf.h"
#include "formats/rar/crc32.h"
#include "formats/rar/password_encoding.h"
#include "formats/rar/rar15_cipher.h"
#include "formats/rar/rar20_cipher.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace testsupport {

namespace {

using namespace formats::rar;

constexpr std::uint32_t kDosTime = 0x5A8E3C21;

void put16(QByteArray& out, std::uint32_t v)
{
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Writes the low half first, so 0x5A8E3C21 becomes the bytes 21 3C 8E 5A.
void put32(QByteArray& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::uint32_t crcOf(const QByteArray& data)
{
    return crc32Of(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()));
}

// Fills the header's size and CRC fields (bytes 0-1 and 5-6).
QByteArray finishHeader(QByteArray header, bool corruptCrc = false)
{
    // The size field has two bytes, so a longer header could not be described.
    if (header.size() > 0xFFFF) {
        throw std::runtime_error("test archive header too large");
    }
    header[5] = static_cast<char>(header.size() & 0xFF);
    header[6] = static_cast<char>(header.size() >> 8);
    // The CRC covers everything from byte 2 on, including the size bytes, so those must be filled
    // in first.
    std::uint16_t crc = headerCrc16(reinterpret_cast<const std::uint8_t*>(header.constData()) + 2,
                                    static_cast<std::size_t>(header.size() - 2));
    if (corruptCrc) {
        // XOR with a nonzero value is sure to change the CRC, so the header is wrong in every
        // case.
        crc ^= 0x5A5A;
    }
    header[0] = static_cast<char>(crc & 0xFF);
    header[1] = static_cast<char>(crc >> 8);
    return header;
}

// Makes the seven bytes that each block starts with: CRC, type, flags and size. CRC and size stay
// zero until finishHeader fills them in.
QByteArray baseHeader(std::uint8_t type, std::uint16_t flags)
{
    QByteArray h;
    put16(h, 0);
    h.append(static_cast<char>(type));
    put16(h, flags);
    put16(h, 0);
    return h;
}

// Extends the data to a multiple of 16 with changing filler bytes; 14 bytes get A7 and 46 (0xA7 *
// 5 + 3, cut to one byte). Data that already fits, including empty data, gets nothing.
QByteArray padTo16(QByteArray data)
{
    std::uint8_t filler = 0xA7;
    while (data.size() % 16 != 0) {
        data.append(static_cast<char>(filler));
        filler = static_cast<std::uint8_t>(filler * 5 + 3);
    }
    return data;
}

QByteArray encrypt(const RarBuildEntry& entry, QByteArray packed)
{
    switch (entry.cipher) {
    case RarCipher::None:
        return packed;
    case RarCipher::Aes: {
        // The header later states the padded length as packed size and the real length as unpacked
        // size, for example 16 and 5, which tells a reader where the data ends.
        packed = padTo16(std::move(packed));
        // Stays empty when the entry has no salt, and the key is then derived without one.
        std::optional<Salt> salt;
        if (entry.salt) {
            salt = *entry.salt;
        }
        AesCbcEncryptor cbc(deriveAesKey(passwordUtf16le(entry.password), salt));
        cbc.encrypt(reinterpret_cast<std::uint8_t*>(packed.data()), static_cast<std::size_t>(packed.size()));
        return packed;
    }
    case RarCipher::Rar20: {
        packed = padTo16(std::move(packed));
        Rar20Cipher cipher(passwordLegacyBytes(entry.password));
        for (qsizetype at = 0; at < packed.size(); at += 16) {
            cipher.encryptBlock(reinterpret_cast<std::uint8_t*>(packed.data()) + at);
        }
        return packed;
    }
    case RarCipher::Rar15: {
        // This cipher takes any length, so there is no padding and the packed size stays the same.
        Rar15Cipher cipher(passwordLegacyBytes(entry.password));
        cipher.crypt(reinterpret_cast<std::uint8_t*>(packed.data()), static_cast<std::size_t>(packed.size()));
        return packed;
    }
    }
    return packed;
}

// Returns the header followed by the part itself. The fixed fields take 32 bytes, so a plain entry
// named "a.txt" has a header of 37. The CRC comes from the caller because its meaning depends on
// whether this is the last part.
QByteArray fileHeader(const RarBuildEntry& entry, const QByteArray& part, std::uint64_t unpSize, std::uint32_t crc,
                      bool continuedFrom, bool continuesNext)
{
    std::uint16_t flags = 0x8000;
    if (continuedFrom) {
        flags |= 0x0001;
    }
    if (continuesNext) {
        flags |= 0x0002;
    }
    if (entry.cipher != RarCipher::None) {
        flags |= 0x0004;
    }
    if (entry.solid) {
        flags |= 0x0010;
    }
    // Directories use the highest value of the three-bit dictionary field: 7 << 5 is 0xE0. A file
    // with dictionaryBits 4 gets 0x80, and one with 7 would look like a directory.
    flags |= entry.directory ? 0x00E0 : static_cast<std::uint16_t>((entry.dictionaryBits & 7) << 5);
    // An entry can ask for the 64-bit form with small sizes too; the upper halves written below
    // are then zero.
    const bool large = entry.largeSizes || unpSize > 0xFFFFFFFFu || static_cast<std::uint64_t>(part.size()) > 0xFFFFFFFFu;
    if (large) {
        flags |= 0x0100;
    }
    QByteArray nameField = entry.name;
    // Both name forms set the same flag. The wide form differs by the zero byte that
    // encodeWideName puts after the plain name.
    if (entry.wideName) {
        nameField = encodeWideName(entry.name, *entry.wideName);
        flags |= 0x0200;
    } else if (entry.utf8Flag) {
        flags |= 0x0200;
    }
    // A salt on an entry with another cipher is ignored, in the flags as well as in the bytes.
    const bool salted = entry.cipher == RarCipher::Aes && entry.salt.has_value();
    if (salted) {
        flags |= 0x0400;
    }
    if (entry.extendedTime) {
        flags |= 0x1000;
    }
    QByteArray h = baseHeader(entry.blockType, flags);
    const auto packSize = static_cast<std::uint64_t>(part.size());
    put32(h, static_cast<std::uint32_t>(packSize));
    put32(h, static_cast<std::uint32_t>(unpSize));
    h.append(static_cast<char>(entry.hostOs));
    put32(h, crc);
    put32(h, kDosTime);
    h.append(static_cast<char>(entry.unpackVersion));
    h.append(static_cast<char>(entry.method));
    put16(h, static_cast<std::uint32_t>(nameField.size()));
    put32(h, entry.attributes);
    // The optional fields have fixed places: upper size halves before the name, then the salt,
    // then the extended times.
    if (large) {
        put32(h, static_cast<std::uint32_t>(packSize >> 32));
        put32(h, static_cast<std::uint32_t>(unpSize >> 32));
    }
    h.append(nameField);
    if (salted) {
        h.append(reinterpret_cast<const char*>(entry.salt->data()), 8);
    }
    if (entry.extendedTime) {
        // Modified with three sub-second bytes, accessed with its own DOS time and one.
        put16(h, 0xB090);
        // The word above announces these bytes: B is 8 + 3 and 9 is 8 + 1, where 8 marks a time as
        // present and the rest counts its extra bytes. The modified time needs no DOS time here
        // because the header already has one.
        h.append("\x12\x34\x56", 3);
        // DOS time counts seconds in steps of two, so this is four seconds later.
        put32(h, kDosTime + 2);
        h.append('\x07');
    }
    // The header is finished before the part is added, so size and CRC cover the header alone.
    return finishHeader(h, entry.corruptHeaderCrc) + part;
}

QByteArray mainHeader(std::uint16_t flags)
{
    QByteArray h = baseHeader(0x73, flags);
    put16(h, 0);
    put32(h, 0);
    return finishHeader(h);
}

// The flags must match the content: the number is announced by 0x0008 and adds two bytes, for a
// block of 9 bytes instead of 7.
QByteArray endBlock(bool more, bool withNumber, std::size_t number)
{
    std::uint16_t flags = 0x4000;
    if (more) {
        flags |= 0x0001;
    }
    if (withNumber) {
        flags |= 0x0008;
    }
    QByteArray h = baseHeader(0x7B, flags);
    if (withNumber) {
        put16(h, static_cast<std::uint32_t>(number));
    }
    return finishHeader(h);
}

} // namespace

RarBuildEntry storedEntry(const QByteArray& name, const QByteArray& data)
{
    RarBuildEntry entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

// Returns the plain name, a zero byte, the shared high byte and then groups of one flag byte with
// the data of up to four steps. Step 0 is a character below 256, 1 a low byte that goes with the
// shared high byte, 2 a full character with its low byte first, and 3 a run based on the plain
// name.
QByteArray encodeWideName(const QByteArray& oem, const QString& wide)
{
    // The high byte most characters share.
    std::map<int, int> highCount;
    for (QChar c : wide) {
        if (c.unicode() >> 8) {
            ++highCount[c.unicode() >> 8];
        }
    }
    int high = 0;
    int best = 0;
    for (const auto& [h, n] : highCount) {
        // The map is sorted and the comparison strict, so on a tie the smaller high byte wins.
        // Without characters above 255 it stays 0.
        if (n > best) {
            best = n;
            high = h;
        }
    }
    // Gives -1 past the end of the plain name, which equals no character, so runs stop there.
    auto oemAt = [&](qsizetype i) { return i < oem.size() ? static_cast<std::uint8_t>(oem[i]) : -1; };

    struct Op {
        int code;
        QByteArray bytes;
    };
    std::vector<Op> ops;
    for (qsizetype i = 0; i < wide.size();) {
        // Runs taken from the OEM name: as is, or with a correction byte.
        qsizetype copy = 0;
        // A run is at most 129 long because length minus 2 must fit in seven bits; the top bit
        // marks the form with a correction.
        while (i + copy < wide.size() && copy < 129 && wide[i + copy].unicode() == oemAt(i + copy)) {
            ++copy;
        }
        if (copy >= 2) {
            ops.push_back({3, QByteArray(1, static_cast<char>(copy - 2))});
            i += copy;
            continue;
        }
        if (high != 0 && (wide[i].unicode() >> 8) == high && oemAt(i) >= 0) {
            // The correction is added to the plain byte modulo 256: for U+0416 over the byte 0x86
            // it is 0x90, as 0x86 + 0x90 ends in 0x16.
            const auto correction = static_cast<std::uint8_t>((wide[i].unicode() & 0xFF) - oemAt(i));
            qsizetype run = 0;
            while (i + run < wide.size() && run < 129 && (wide[i + run].unicode() >> 8) == high && oemAt(i + run) >= 0
                   && static_cast<std::uint8_t>((wide[i + run].unicode() & 0xFF) - oemAt(i + run)) == correction) {
                ++run;
            }
            if (run >= 2) {
                QByteArray b;
                // A run of three gives 0x81, followed by the one correction that all its
                // characters share.
                b.append(static_cast<char>(0x80 | (run - 2)));
                b.append(static_cast<char>(correction));
                ops.push_back({3, b});
                i += run;
                continue;
            }
        }
        const char16_t u = wide[i].unicode();
        if ((u >> 8) == 0) {
            ops.push_back({0, QByteArray(1, static_cast<char>(u))});
        } else if ((u >> 8) == high) {
            ops.push_back({1, QByteArray(1, static_cast<char>(u & 0xFF))});
        } else {
            QByteArray b;
            b.append(static_cast<char>(u & 0xFF));
            b.append(static_cast<char>(u >> 8));
            ops.push_back({2, b});
        }
        ++i;
    }
    QByteArray out = oem;
    out.append('\0');
    out.append(static_cast<char>(high));
    for (std::size_t g = 0; g < ops.size(); g += 4) {
        std::uint8_t flags = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Places missing from the last group count as code 0 and have no data bytes.
            const int code = g + k < ops.size() ? ops[g + k].code : 0;
            // The first step takes the top two bits, so the codes 3, 1, 0, 2 give 0xD2.
            flags = static_cast<std::uint8_t>(flags | (code << (6 - 2 * k)));
        }
        out.append(static_cast<char>(flags));
        for (std::size_t k = g; k < std::min(g + 4, ops.size()); ++k) {
            out.append(ops[k].bytes);
        }
    }
    return out;
}

// Collects the bodies first and adds the frames afterwards, because the main header flags and end
// blocks depend on how many volumes there are.
std::vector<QByteArray> buildRarVolumes(const std::vector<RarBuildEntry>& entries, const RarBuildOptions& options)
{
    std::vector<QByteArray> bodies(1);
    bool volumeHasFiles = false;
    for (const RarBuildEntry& entry : entries) {
        // Without the second condition, a first entry that asks for a new volume would leave an
        // empty one before it.
        if (entry.startsVolume && volumeHasFiles) {
            bodies.emplace_back();
        }
        // Encryption runs over the whole entry before it is cut, so a cut may fall inside a cipher
        // block and a reader has to join the parts.
        const QByteArray packed = encrypt(entry, entry.packed ? *entry.packed : entry.data);
        const std::uint64_t unpSize = entry.declaredSize ? *entry.declaredSize : static_cast<std::uint64_t>(entry.data.size());
        // Size and CRC describe the unpacked data unless the entry overrides them, which allows a
        // header that does not match.
        const std::uint32_t fileCrc = entry.crc ? *entry.crc : crcOf(entry.data);
        std::vector<std::uint64_t> cuts = entry.splitAt;
        // Cuts are offsets into the packed bytes, and the loop needs them in rising order. Ten
        // bytes with cuts 7 and 3 give parts of 3, 4 and 3 bytes; a repeated cut gives an empty
        // part.
        std::sort(cuts.begin(), cuts.end());
        std::vector<QByteArray> parts;
        std::uint64_t from = 0;
        for (std::uint64_t cut : cuts) {
            parts.push_back(packed.mid(static_cast<qsizetype>(from), static_cast<qsizetype>(cut - from)));
            from = cut;
        }
        parts.push_back(packed.mid(static_cast<qsizetype>(from)));
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (p > 0) {
                bodies.emplace_back();
            }
            const bool last = p + 1 == parts.size();
            // A part that continues carries the CRC of its own packed bytes; the last one carries
            // the CRC of the whole file.
            bodies.back() += fileHeader(entry, parts[p], unpSize, last ? fileCrc : crcOf(parts[p]), p > 0, !last);
        }
        volumeHasFiles = true;
    }
    const bool multi = bodies.size() > 1;
    std::vector<QByteArray> volumes;
    for (std::size_t v = 0; v < bodies.size(); ++v) {
        std::uint16_t flags = options.mainFlags;
        if (multi || options.volumeFlag) {
            flags |= 0x0001 | 0x0010;
            if (v == 0) {
                flags |= 0x0100;
            }
        }
        QByteArray volume = v == 0 ? options.sfxStub : QByteArray();
        // The length is given because the signature ends in a zero byte, which a plain string
        // would lose.
        volume += QByteArray("Rar!\x1a\x07\x00", 7);
        volume += mainHeader(flags);
        volume += bodies[v];
        if (options.endBlock) {
            // All volumes but the last announce a following one, and numbering starts at 0.
            volume += endBlock(v + 1 < bodies.size(), options.volumeNumbers, v);
        }
        volumes.push_back(volume);
    }
    return volumes;
}

QByteArray buildRar(const std::vector<RarBuildEntry>& entries, const RarBuildOptions& options)
{
    std::vector<QByteArray> volumes = buildRarVolumes(entries, options);
    // Throws instead of dropping volumes, so entries that are split need buildRarVolumes.
    if (volumes.size() != 1) {
        throw std::runtime_error("buildRar: the layout makes more than one volume");
    }
    return volumes.front();
}

} // namespace testsupport
