/*
 * Looks an icon up in the desktop theme, with a bundled fallback only if that file exists.
 */
#include "theme_icon.h"

#include <QFile>

namespace ui {

QIcon themeIcon(const QString& name)
{
    if (name.isEmpty()) {
        return {};
    }
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(name);
    return QIcon::fromTheme(name, QFile::exists(bundled) ? QIcon(bundled) : QIcon());
}

} // namespace ui
