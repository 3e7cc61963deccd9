#pragma once

#include <QString>

namespace services::crash {

// Installs the process's last-resort handlers: std::terminate and the fatal
// signals SIGSEGV, SIGABRT, SIGBUS, SIGFPE and SIGILL. Each writes one report
// into the folder and then lets the process die as it would have. Everything a
// signal handler needs (the report's path and header) is prepared here, so the
// handler itself only calls async-signal-safe functions. Later calls replace
// the prepared header and folder.
void installFatalHandlers(const QString& folder, const QString& header);

} // namespace services::crash
