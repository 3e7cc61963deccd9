#pragma once

#include <QObject>

#include <functional>

namespace appmodel {

class Application;
class TerminationWatcher;

// What the ends of a session do to the app. The session manager's request to
// save raises Suspending and leaves the app running: a checkpoint or a
// cancelled logout may follow, and a real logout ends the app through the
// session manager or a signal. SIGTERM and SIGINT raise Suspending and then
// quit, once every deferral is complete.
class SessionEnd : public QObject {
    Q_OBJECT
public:
    SessionEnd(Application& app, TerminationWatcher& watcher, std::function<void()> quit, QObject* parent = nullptr);

private:
    void save();
    void end();
    void suspend();

    Application& app_;
    std::function<void()> quit_;
    bool suspending_ = false;
    bool quitting_ = false;
};

} // namespace appmodel
