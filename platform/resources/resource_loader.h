#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace resources {

// The app's string resources: one compiled ID-based translation per language,
// embedded in the program. A key without a text gives the empty string.
class ResourceLoader {
public:
    // The loader of a resource map for the user's languages; null for a map
    // the app does not have (only "Resources" exists).
    static std::shared_ptr<ResourceLoader> GetForCurrentView(const QString& mapName);

    QString GetString(const QString& key) const;

    // The languages that have string resources, best match for the user first.
    static QString languageFor(const QStringList& preferred);

    explicit ResourceLoader(std::shared_ptr<QTranslator> translator);

private:
    std::shared_ptr<QTranslator> translator_;
};

} // namespace resources
