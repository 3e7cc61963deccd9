/*
 * Converts file names between raw bytes and QString so that names that are not UTF-8 survive the
 * round trip. fileNameText() asks validSequence() at each position for a whole character and turns
 * a byte that starts none into a lone low surrogate. fileNameBytes() cuts the text at those
 * surrogates and encodes the runs between them as UTF-8.
 */
#include "file_names.h"

namespace storage {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// Starts at 0xDC80, not 0xDC00: a byte below 0x80 always decodes as itself, so no escape can turn
// into "/" or a zero byte.
bool isEscape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF are not).
qsizetype validSequence(const QByteArray& bytes, qsizetype at, char32_t& code)
{
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    qsizetype length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (at + length > bytes.size()) {
        return 0;
    }
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // ED B2 80 would give 0xDC80, which fileNameBytes() would turn into the single byte 80. E0 80
    // AF gives 0x2F, below min.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

QString fileNameText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t code = 0;
        const qsizetype length = validSequence(bytes, at, code);
        // Only this one byte is escaped and decoding resumes at the next: E9 74 becomes U+DCE9 and
        // "t".
        if (length == 0) {
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[at])));
            ++at;
            continue;
        }
        if (code > 0xFFFF) {
            const char32_t pair[1] = {code};
            text += QString::fromUcs4(pair, 1);
        } else {
            text += QChar(static_cast<char16_t>(code));
        }
        at += length;
    }
    return text;
}

QByteArray fileNameBytes(const QString& text)
{
    if (!holdsRawBytes(text)) {
        return text.toUtf8();
    }
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A low surrogate after a high one is half of a real character.
        if (isEscape(c) && (i == 0 || !text[i - 1].isHighSurrogate())) {
            bytes += text.mid(start, i - start).toUtf8();
            bytes += static_cast<char>(c - kEscapeBase);
            start = i + 1;
        }
    }
    bytes += text.mid(start).toUtf8();
    return bytes;
}

bool holdsRawBytes(const QString& text)
{
    // Must match the test in fileNameBytes(). U+1F480 is stored as D83D DC80: its second half lies
    // in the escape range, but the high surrogate before it rules it out.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscape(text[i].unicode()) && (i == 0 || !text[i - 1].isHighSurrogate())) {
            return true;
        }
    }
    return false;
}

} // namespace storage
