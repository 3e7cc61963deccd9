#pragma once

#include "element.h"

#include <QProgressBar>

namespace ui {

// A progress bar whose Value is a floating-point percentage from 0 to 100.
class ProgressBar : public Element<QProgressBar> {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    double Value() const { return value_; }
    void setValue(double value);

private:
    double value_ = 0.0;
};

} // namespace ui
