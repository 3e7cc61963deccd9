#pragma once

#include "events.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace ui {

// A timer whose Tick is raised on the UI thread every Interval while it runs.
class DispatcherTimer : public QObject {
    Q_OBJECT
public:
    explicit DispatcherTimer(QObject* parent = nullptr);

    std::chrono::milliseconds Interval() const { return timer_.intervalAsDuration(); }
    void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }
    bool IsEnabled() const { return timer_.isActive(); }

    // Starts the timer, or starts its interval anew when it runs already.
    void Start() { timer_.start(); }
    void Stop() { timer_.stop(); }

signals:
    void Tick(QObject* sender, const ui::EventArgs& e);

private:
    QTimer timer_;
};

} // namespace ui
