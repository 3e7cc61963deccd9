/*
 * Shows a theme icon as a square sized in multiples of the font height, centred in the widget.
 */
#include "symbol_icon.h"

#include "theme_icon.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace ui {

SymbolIcon::SymbolIcon(QWidget* parent) : Element<QWidget>(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolIcon::setSymbol(const QString& name)
{
    symbol_ = name;
    icon_ = themeIcon(name);
    update();
}

void SymbolIcon::setSize(double lines)
{
    size_ = lines > 0 ? lines : 1.0;
    updateGeometry();
    update();
}

QSize SymbolIcon::sizeHint() const
{
    // A font height of 16 with size 1.5 gives a side of 24.
    const int side = static_cast<int>(std::lround(fontMetrics().height() * size_));
    return {side, side};
}

void SymbolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = std::min(width(), height());
    // In a 30 by 20 widget the side is 20 and the square starts at x 5.
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    icon_.paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void SymbolIcon::changeEvent(QEvent* event)
{
    // The size hint depends on the font height, so layouts must ask again.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace ui
