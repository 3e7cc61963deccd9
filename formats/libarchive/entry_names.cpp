/*
 * Turns the names stored in archives into text and makes up a name for a gzip member that has
 * none. decodeName goes from the surest source to the least sure: libarchive's UTF-8 text, then
 * raw bytes that are valid UTF-8, and then a fallback chosen by format. For ZIP that fallback is a
 * code page converted by iconv.
 */
#include "formats/libarchive/entry_names.h"

#include <QByteArray>
#include <QStringDecoder>

#include "platform/storage/file_names.h"

#include <iconv.h>

#include <optional>

namespace formats::libarchive {

namespace {

// The bytes in the given code page, or none where iconv finds them invalid.
std::optional<QString> fromCodePage(const char* codePage, const QByteArray& bytes)
{
    iconv_t converter = ::iconv_open("UTF-8", codePage);
    // A code page that iconv does not know counts as no result, so the caller moves on to its next
    // choice.
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    QByteArray in = bytes;
    // UTF-8 takes at most 4 bytes for a character, and each character here comes from at least one
    // input byte, so the output has room enough.
    QByteArray out(bytes.size() * 4 + 4, '\0');
    char* inPointer = in.data();
    char* outPointer = out.data();
    std::size_t inLeft = static_cast<std::size_t>(in.size());
    std::size_t outLeft = static_cast<std::size_t>(out.size());
    const std::size_t result = ::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    ::iconv_close(converter);
    // Input left over means that the name stops inside a character; it is refused rather than
    // returned shortened.
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return std::nullopt;
    }
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return QString::fromUtf8(out);
}

// A 0x5C that follows a Shift-JIS lead byte is that character's trail byte,
// not a backslash.
bool hasShiftJisTrailBackslash(const QByteArray& bytes)
{
    // The bytes 83 5C give true, 41 5C gives false because 41 is no lead byte. Trail bytes must be
    // skipped since they can look like lead bytes: in 83 83 5C the second 83 belongs to the first,
    // and the 5C is a real backslash.
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        if (lead) {
            if (bytes[i + 1] == '\\') {
                return true;
            }
            ++i; // skip the trail byte
        }
    }
    return false;
}

QString zipName(const QByteArray& bytes)
{
    if (hasShiftJisTrailBackslash(bytes)) {
        if (auto text = fromCodePage("CP932", bytes)) {
            return *text;
        }
    }
    if (auto text = fromCodePage("CP437", bytes)) {
        return *text;
    }
    // Latin-1 maps every byte to a character, so this last resort cannot fail.
    return QString::fromLatin1(bytes);
}

} // namespace

QString decodeName(const char* utf8, const char* raw, Format format)
{
    if (utf8 != nullptr) {
        return QString::fromUtf8(utf8);
    }
    if (raw == nullptr) {
        return {};
    }
    const QByteArray bytes(raw);
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError()) {
        return text;
    }
    if (format == Format::Zip) {
        return zipName(bytes);
    }
    return storage::fileNameText(bytes);
}

QString nameWithoutGzipExtension(const QString& archiveName)
{
    // Folders are dropped first, so "a/x.tgz" gives "x.tar". A dot at position 0 does not start an
    // extension, so ".gz" stays whole, and a path ending in "/" leaves nothing and becomes "data".
    QString name = archiveName.section(QLatin1Char('/'), -1);
    if (name.endsWith(QLatin1String(".tgz"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".taz"), Qt::CaseInsensitive)) {
        name.chop(4);
        name += QLatin1String(".tar");
    } else if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) {
        name.truncate(dot);
    }
    return name.isEmpty() ? QStringLiteral("data") : name;
}

} // namespace formats::libarchive
