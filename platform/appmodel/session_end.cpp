/*
 * Turns the watcher's two signals into suspensions of the app, one at a time, and quits after one
 * if an end was requested. An end that arrives during a save only sets quitting_; the callback of
 * the running suspension then calls quit_.
 */
#include "session_end.h"

#include "application.h"
#include "termination_watcher.h"

#include <QLoggingCategory>

namespace appmodel {

Q_LOGGING_CATEGORY(lcSessionEnd, "velmor.activation", QtInfoMsg)

SessionEnd::SessionEnd(Application& app, TerminationWatcher& watcher, std::function<void()> quit, QObject* parent)
    : QObject(parent), app_(app), quit_(std::move(quit))
{
    connect(&watcher, &TerminationWatcher::saveRequested, this, &SessionEnd::save);
    connect(&watcher, &TerminationWatcher::terminationRequested, this, &SessionEnd::end);
}

void SessionEnd::save()
{
    if (!suspending_) {
        suspend();
    }
}

void SessionEnd::end()
{
    if (quitting_) {
        return;
    }
    quitting_ = true;
    // A suspension already under way quits when it is done.
    if (!suspending_) {
        suspend();
    }
}

void SessionEnd::suspend()
{
    // Set before the call, so that a callback run at once inside app_.suspend still leaves the
    // flag false.
    suspending_ = true;
    qCDebug(lcSessionEnd) << "suspending";
    app_.suspend([this] {
        suspending_ = false;
        if (quitting_) {
            quit_();
        }
    });
}

} // namespace appmodel
