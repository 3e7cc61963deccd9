/*
 * Carries SIGTERM and SIGINT from a signal handler into the Qt event loop. The handler writes to a
 * pipe shared by the whole process; a socket notifier on its read end runs drain, which empties
 * the pipe and emits the signal. The pipe must exist before the handlers are installed.
 */
#include "termination_watcher.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace appmodel {

Q_LOGGING_CATEGORY(lcTermination, "velmor.appmodel", QtInfoMsg)

namespace {

int g_pipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject* parent) : QObject(parent)
{
    // Created once and reused by a later watcher. Non-blocking, so drain's loop ends on an empty
    // pipe and the handler cannot stall on a full one.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcTermination) << "cannot watch for SIGTERM";
    }
    if (g_pipe[0] >= 0) {
        notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TerminationWatcher::drain);
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { emit saveRequested(); });
    }
}

TerminationWatcher::~TerminationWatcher()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void TerminationWatcher::drain()
{
    char buffer[64];
    bool any = false;
    // Three signals before the loop runs leave three bytes but cause one emission.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        any = true;
    }
    if (any) {
        emit terminationRequested();
    }
}

} // namespace appmodel
