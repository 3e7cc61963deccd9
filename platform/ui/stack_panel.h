#pragma once

#include "element.h"

#include <QFrame>

namespace ui {

// A container that stacks its children in one line; the markup gives it a
// box layout for the direction.
class StackPanel : public Element<QFrame> {
    Q_OBJECT
public:
    explicit StackPanel(QWidget* parent = nullptr) : Element<QFrame>(parent) {}
};

} // namespace ui
