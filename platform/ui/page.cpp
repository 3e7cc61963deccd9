#include "page.h"

namespace ui {

Page::Page(QWidget* parent) : Element<QWidget>(parent)
{
    // Lets the page's own style sheet paint its background.
    setAttribute(Qt::WA_StyledBackground);
}

} // namespace ui
