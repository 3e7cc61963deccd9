/*
 * Picks a language with an embedded translation, loads it once and looks texts up by ID.
 * GetForCurrentView goes through languageFor on the first call and shares the loaded translator
 * with every loader it returns, so a language change while the process runs has no effect on them.
 */
#include "resource_loader.h"

#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QTranslator>

namespace resources {

namespace {

const QString kFallbackLanguage = QStringLiteral("en-US");

QString qmPath(const QString& language)
{
    return QStringLiteral(":/i18n/velmor_%1.qm").arg(language);
}

} // namespace

ResourceLoader::ResourceLoader(std::shared_ptr<QTranslator> translator) : translator_(std::move(translator)) {}

// Tries each language in full and then without its region before moving to the next: with only a
// "de" file, "de_AT" becomes "de-AT", is not found, and gives "de".
QString ResourceLoader::languageFor(const QStringList& preferred)
{
    for (QString language : preferred) {
        language.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (QFile::exists(qmPath(language))) {
            return language;
        }
        const QString bare = language.section(QLatin1Char('-'), 0, 0);
        if (bare != language && QFile::exists(qmPath(bare))) {
            return bare;
        }
    }
    // Returned without a check that its file exists; the caller finds out when loading.
    return kFallbackLanguage;
}

std::shared_ptr<ResourceLoader> ResourceLoader::GetForCurrentView(const QString& mapName)
{
    if (mapName != QLatin1String("Resources")) {
        return nullptr;
    }
    // One translator per process, loaded on first use for the user's languages.
    static QMutex mutex;
    static std::shared_ptr<QTranslator> translator;
    // Held across the load, so two threads calling first cannot both load a translator.
    QMutexLocker lock(&mutex);
    if (!translator) {
        auto loaded = std::make_shared<QTranslator>();
        if (!loaded->load(qmPath(languageFor(QLocale().uiLanguages())))) {
            if (!loaded->load(qmPath(kFallbackLanguage))) {
                // The shared pointer is still null here, so the next call tries to load again.
                return nullptr;
            }
        }
        translator = std::move(loaded);
    }
    return std::make_shared<ResourceLoader>(translator);
}

QString ResourceLoader::GetString(const QString& key) const
{
    if (!translator_) {
        return {};
    }
    const QByteArray id = key.toUtf8();
    // ID-based texts have no context, hence the null; the key takes the place of the source text.
    return translator_->translate(nullptr, id.constData());
}

} // namespace resources
