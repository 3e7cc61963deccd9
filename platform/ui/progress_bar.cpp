/*
 * Draws a percentage in 1000 steps, so 42.5 becomes 425; NaN and infinities draw as 0.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cmath>

namespace ui {

ProgressBar::ProgressBar(QWidget* parent) : Element<QProgressBar>(parent)
{
    setRange(0, 1000);
    setTextVisible(false);
}

void ProgressBar::setValue(double value)
{
    // Value() returns this unclamped.
    value_ = value;
    const double clamped = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 100.0);
    QProgressBar::setValue(static_cast<int>(std::lround(clamped * 10.0)));
}

} // namespace ui
