#pragma once

#include <QString>
#include <QStringList>

namespace appmodel {

// The user's languages in order of preference, as BCP-47 tags ("en-US").
class ApplicationLanguages {
public:
    static QStringList Languages();

    // "de_DE" -> "de-DE"; the C and POSIX locales -> "en-US"; duplicates and
    // empty entries dropped; never empty.
    static QStringList normalise(const QStringList& uiLanguages);
};

} // namespace appmodel
