#pragma once

#include <QIcon>
#include <QString>

namespace ui {

// The desktop icon theme's icon of that name; where the theme has none, the
// app's bundled picture at :/icons/NAME.svg (an empty icon when that is
// missing too).
QIcon themeIcon(const QString& name);

} // namespace ui
