#pragma once

#include "element.h"

#include <QFrame>

namespace ui {

// A container whose children flow in lines and wrap when the width runs out;
// the markup gives it a WrapLayout, which does the arranging.
class VariableSizedWrapGrid : public Element<QFrame> {
    Q_OBJECT
public:
    explicit VariableSizedWrapGrid(QWidget* parent = nullptr) : Element<QFrame>(parent) {}
};

} // namespace ui
