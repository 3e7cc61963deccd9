/*
 * Turns the names found in archives into text and derives a name for a gzip member that has none.
 */
#include "formats/libarchive/entry_names.h"

#include <QByteArray>
#include <QStringDecoder>

namespace formats::libarchive {

QString decodeName(const char* utf8, const char* raw)
{
    if (utf8 != nullptr) {
        return QString::fromUtf8(utf8);
    }
    if (raw == nullptr) {
        return {};
    }
    const QByteArray bytes(raw);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

QString nameWithoutGzipExtension(const QString& archiveName)
{
    QString name = archiveName.section(QLatin1Char('/'), -1);
    if (name.endsWith(QLatin1String(".tgz"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".taz"), Qt::CaseInsensitive)) {
        // Both endings have four characters, so "src.TGZ" becomes "src.tar".
        name.chop(4);
        name += QLatin1String(".tar");
    } else if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) {
        // A dot in first place does not count as an extension, so ".gz" stays whole. An empty
        // archive name ends as "data".
        name.truncate(dot);
    }
    return name.isEmpty() ? QStringLiteral("data") : name;
}

} // namespace formats::libarchive
