/*
 * Turns the stored bytes of a name field into a QString. The position of the first NUL splits the
 * field and, together with the Unicode flag, picks the route: plain UTF-8, the compact encoding
 * after the NUL, or the bytes before it. The compact decoder reads both halves, since its runs
 * copy from the bytes before the NUL. When it yields nothing, control falls through to the plain
 * bytes, where the host decides whether UTF-8 is tried before CP437.
 */
#include "formats/rar/names.h"

#include <algorithm>

namespace formats::rar {

namespace {

constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Longest decoded name we build; RAR itself keeps names far shorter.
constexpr std::size_t kMaxDecodedUnits = 0x10000;

// Replaces one unit by one unit, so the length stays the same. A high surrogate directly followed
// by a low one is stepped over as a pair; any other surrogate becomes U+FFFD.
QString withoutLoneSurrogates(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
        }
    }
    return text;
}

// Returns size when there is no NUL, which decodeFileName relies on to recognise a field without
// an encoded part.
std::size_t untilNul(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::size_t>(std::find(data, data + size, 0) - data);
}

bool isDosFamily(std::uint8_t hostOs)
{
    return hostOs == kHostDos || hostOs == kHostOs2 || hostOs == kHostWindows;
}

QString decodeOem(const std::uint8_t* data, std::size_t size, std::uint8_t hostOs)
{
    if (!isDosFamily(hostOs)) {
        if (auto utf8 = decodeUtf8Strict(data, size)) {
            return *utf8;
        }
    }
    return decodeCp437(data, size);
}

} // namespace

QString decodeCp437(const std::uint8_t* data, std::size_t size)
{
    QString out;
    out.reserve(static_cast<qsizetype>(size));
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        out += QChar(b < 0x80 ? char16_t(b) : kCp437High[b - 0x80]);
    }
    return out;
}

// Only validates by hand; the conversion itself is left to Qt once the whole input has passed. One
// bad sequence rejects everything, which lets decodeOem fall back to CP437 for the complete name.
// Empty input is valid and gives an empty string.
std::optional<QString> decodeUtf8Strict(const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t cp = 0;
        std::uint32_t minimum = 0;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Compared by subtraction because i is below size here, so nothing can wrap. A sequence
        // cut off by the end of the data is rejected before its bytes are read.
        if (length > size - i) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const std::uint8_t c = data[i + k];
            if ((c & 0xC0) != 0x80) {
                return std::nullopt;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // The minimum catches overlong forms: C0 80 has the right bit pattern but yields 0, below
        // the 0x80 that two bytes must reach.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        i += length;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

QString decodeEncodedName(const std::uint8_t* oem, std::size_t oemSize, const std::uint8_t* encoded,
                          std::size_t encodedSize)
{
    std::u16string out;
    if (encodedSize == 0) {
        return {};
    }
    std::size_t pos = 0;
    // Held already shifted, so opcode 1 and corrected runs only need to OR in a low byte. For the
    // bytes 04 40 10, high is 0x0400, the flag byte 0x40 selects opcode 1, and the result is
    // U+0410.
    const char16_t high = static_cast<char16_t>(encoded[pos++] << 8);
    unsigned flags = 0;
    unsigned flagBits = 0;
    bool stop = false;
    // The cap is tested between opcodes only, so a final run, at most 129 units long, can go
    // slightly past it.
    while (!stop && pos < encodedSize && out.size() < kMaxDecodedUnits) {
        if (flagBits == 0) {
            flags = encoded[pos++];
            flagBits = 8;
        }
        switch ((flags >> 6) & 3) {
        case 0:
            // The flag byte may have been the last one, so each opcode checks for its operands
            // again. Running out keeps the units decoded so far.
            if (pos >= encodedSize) {
                stop = true;
                break;
            }
            out += char16_t(encoded[pos++]);
            break;
        case 1:
            if (pos >= encodedSize) {
                stop = true;
                break;
            }
            out += char16_t(high | encoded[pos++]);
            break;
        case 2:
            if (encodedSize - pos < 2) {
                stop = true;
                break;
            }
            // The low byte comes first in the data.
            out += char16_t(encoded[pos] | (encoded[pos + 1] << 8));
            pos += 2;
            break;
        case 3: {
            if (pos >= encodedSize) {
                stop = true;
                break;
            }
            // The top bit announces a correction byte and the other seven hold the run length
            // minus 2: 0x83 means five units with a correction, 0x03 five without.
            const unsigned length = encoded[pos++];
            if (length & 0x80) {
                if (pos >= encodedSize) {
                    stop = true;
                    break;
                }
                const std::uint8_t correction = encoded[pos++];
                for (unsigned n = (length & 0x7F) + 2; n > 0; --n) {
                    // The output length doubles as the read position in the OEM name, so a run
                    // copies the characters at the same index, not the next ones unused.
                    if (out.size() >= oemSize) {
                        stop = true;
                        break;
                    }
                    // The sum is cut to 8 bits before the high byte is added; a carry would
                    // otherwise change the high byte.
                    out += char16_t(high | static_cast<std::uint8_t>(oem[out.size()] + correction));
                }
            } else {
                for (unsigned n = length + 2; n > 0; --n) {
                    if (out.size() >= oemSize) {
                        stop = true;
                        break;
                    }
                    out += char16_t(oem[out.size()]);
                }
            }
            break;
        }
        }
        // Moves the next opcode into the top two bits. After four of them flagBits is 0 and a new
        // flag byte is read.
        flags = (flags << 2) & 0xFF;
        flagBits -= 2;
    }
    if (const auto nul = out.find(u'\0'); nul != std::u16string::npos) {
        out.resize(nul);
    }
    return withoutLoneSurrogates(QString::fromStdU16String(out));
}

QString decodeFileName(const std::vector<std::uint8_t>& field, bool unicodeFlag, std::uint8_t hostOs)
{
    const std::uint8_t* data = field.data();
    const std::size_t oemSize = untilNul(data, field.size());
    if (unicodeFlag) {
        if (oemSize == field.size()) {
            // Unlike decodeUtf8Strict, this conversion does not fail on malformed input but
            // substitutes replacement characters.
            return withoutLoneSurrogates(
                QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(field.size())));
        }
        // The extra 1 skips the NUL. If the NUL ends the field, the encoded size is 0 and the
        // empty result leads to the OEM bytes below.
        QString wide = decodeEncodedName(data, oemSize, data + oemSize + 1, field.size() - oemSize - 1);
        if (!wide.isEmpty()) {
            return wide;
        }
    }
    return decodeOem(data, oemSize, hostOs);
}

} // namespace formats::rar
