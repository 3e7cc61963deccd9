/*
 * Passes each QTimer timeout on as Tick, naming itself as sender.
 */
#include "dispatcher_timer.h"

namespace ui {

DispatcherTimer::DispatcherTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, [this] { emit Tick(this, EventArgs{}); });
}

} // namespace ui
