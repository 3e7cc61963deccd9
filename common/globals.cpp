#include "globals.h"

#include "platform/resources/resource_loader.h"

namespace Common {

QString Globals::localize(const QString& key)
{
    try {
        const auto loader = resources::ResourceLoader::GetForCurrentView(QStringLiteral("Resources"));
        if (!loader) {
            return {};
        }
        return loader->GetString(key);
    } catch (...) {
        return {};
    }
}

} // namespace Common
