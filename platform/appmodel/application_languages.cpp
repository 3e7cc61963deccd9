/*
 * Turns the locale names Qt reports into a list of hyphenated language tags, keeping their order
 * and the first spelling of each.
 */
#include "application_languages.h"

#include <QLocale>

namespace appmodel {

QStringList ApplicationLanguages::normalise(const QStringList& uiLanguages)
{
    QStringList tags;
    for (QString language : uiLanguages) {
        language = language.trimmed().section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        // Compared after the cut above, so "C.UTF-8" becomes "en-US" as well.
        if (language == QLatin1String("C") || language == QLatin1String("POSIX")) {
            language = QStringLiteral("en-US");
        }
        if (!language.isEmpty() && !tags.contains(language, Qt::CaseInsensitive)) {
            tags << language;
        }
    }
    // Gives callers a first element they can rely on.
    if (tags.isEmpty()) {
        tags << QStringLiteral("en-US");
    }
    return tags;
}

QStringList ApplicationLanguages::Languages()
{
    return normalise(QLocale().uiLanguages());
}

} // namespace appmodel
