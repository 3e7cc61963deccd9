/*
 * Raises DoubleTapped for left double clicks.
 */
#include "grid.h"

#include <QMouseEvent>

namespace ui {

Grid::Grid(QWidget* parent) : Element<QFrame>(parent) {}

void Grid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    DoubleTappedRoutedEventArgs args;
    args.position = event->position();
    emit DoubleTapped(this, args);
    // An event left unaccepted goes to the parent widget, which lets an enclosing Grid raise its
    // own.
    event->setAccepted(args.Handled);
}

} // namespace ui
