#pragma once

#include "element.h"
#include "events.h"

#include <QFrame>

namespace ui {

// A container; the markup gives it its layout. A double click on it (or on
// anything inside that does not take the click) raises DoubleTapped, which
// bubbles on to enclosing grids unless a handler marks it handled.
class Grid : public Element<QFrame> {
    Q_OBJECT
public:
    explicit Grid(QWidget* parent = nullptr);

signals:
    void DoubleTapped(QObject* sender, ui::DoubleTappedRoutedEventArgs& e);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace ui
