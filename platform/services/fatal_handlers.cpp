/*
 * Writes a last report when the process dies from a fatal signal or std::terminate, then hands
 * over to whatever handler was there before. installFatalHandlers fills the globals and registers
 * both handlers; the signal path then uses only the fixed buffers and plain system calls, while
 * the terminate path goes through writeReport. Both claim g_reported first, so whichever comes
 * first writes the only report.
 */
#include "fatal_handlers.h"

#include "crash_report.h"
#include "platform/settings/app_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace services::crash {

namespace {

struct FatalSignal {
    int number;
    const char* name;
};

constexpr FatalSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"},
};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Prepared outside the handler; read-only while a handler may run.
char g_reportPath[4096];
// Fixed arrays, because a signal handler must neither allocate nor touch a QString that was
// perhaps being changed.
char g_header[2048];
std::size_t g_headerLength = 0;
// Used by onTerminate alone, which runs as ordinary code and may use Qt.
QString g_folder;
QString g_headerText;
// Same index as kSignals; onFatalSignal relies on that to restore the right entry.
struct sigaction g_previous[kSignalCount];
std::terminate_handler g_previousTerminate = nullptr;
// Room to run the handler when the fault was a stack overflow.
alignas(16) char g_alternateStack[64 * 1024];

// One report per process end: the terminate handler's report stands for the
// SIGABRT that follows it.
std::atomic<bool> g_reported{false};
// Only lock-free atomics may be used in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free);

void writeAll(int fd, const char* data, std::size_t length)
{
    // write may take only part of the data or be interrupted; the loop goes on from where it
    // stopped and gives up on other errors.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, int value)
{
    char digits[16];
    int count = 0;
    // Negating as unsigned avoids overflow for the smallest int. Digits come out last first: 134
    // is collected as 4, 3, 1 and turned round below.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 15);
    if (value < 0) {
        digits[count++] = '-';
    }
    char text[16];
    for (int i = 0; i < count; ++i) {
        text[i] = digits[count - 1 - i];
    }
    writeAll(fd, text, static_cast<std::size_t>(count));
}

void onFatalSignal(int number, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    int index = 0;
    while (index < kSignalCount && kSignals[index].number != number) {
        ++index;
    }
    if (!g_reported.exchange(true) && g_reportPath[0] != '\0') {
        // O_EXCL refuses a path that already exists, and the mode keeps the report readable by its
        // owner only.
        const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeAll(fd, g_header, g_headerLength);
            writeText(fd, "kind: signal\nsignal: ");
            writeNumber(fd, number);
            if (index < kSignalCount) {
                writeText(fd, " (");
                writeText(fd, kSignals[index].name);
                writeText(fd, ")");
            }
            writeText(fd, "\nmessage: fatal signal\n");
            ::close(fd);
        }
    }
    // The earlier handler must be back before the signal recurs, or this one would be entered
    // again without end.
    if (index < kSignalCount) {
        ::sigaction(number, &g_previous[index], nullptr);
    } else {
        ::signal(number, SIG_DFL);
    }
    errno = savedErrno;
    // A fault raised by the processor recurs when the handler returns, now
    // under the previous handler; a sent or self-raised signal must be raised
    // again (it stays blocked until this handler returns).
    if (info == nullptr || info->si_code <= 0 || number == SIGABRT) {
        ::raise(number);
    }
}

void onTerminate()
{
    // The abort that follows raises SIGABRT; onFatalSignal then finds the flag set, writes nothing
    // and passes the signal on.
    if (!g_reported.exchange(true)) {
        const std::exception_ptr error = std::current_exception();
        writeReport(g_folder, g_headerText, error ? QStringLiteral("unhandled-exception") : QStringLiteral("terminate"),
                    error ? describe(error) : QStringLiteral("std::terminate without an active exception"));
    }
    if (g_previousTerminate) {
        g_previousTerminate();
    }
    // Reached when there was no earlier handler or it returned; a terminate handler must not
    // return.
    std::abort();
}

void copyInto(char* target, std::size_t capacity, const QByteArray& text)
{
    // Longer text is cut to leave room for the terminator: a 2048-byte target takes at most 2047
    // bytes.
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

} // namespace

void installFatalHandlers(const QString& folder, const QString& header)
{
    static bool installed = false;
    settings::makePrivateFolder(folder);
    g_folder = folder;
    g_headerText = header;
    // The name is fixed now, since the handler cannot format one; its time is that of
    // installation, not of the crash. The .txt suffix lets listReports find the file.
    const QString path = QDir(folder).filePath(
        QStringLiteral("signal-%1-%2.txt").arg(QDateTime::currentMSecsSinceEpoch()).arg(::getpid()));
    copyInto(g_reportPath, sizeof g_reportPath, QFile::encodeName(path));
    const QByteArray headerBytes = header.toUtf8();
    copyInto(g_header, sizeof g_header, headerBytes);
    g_headerLength = std::strlen(g_header);
    // Registering twice would save our own handlers as the previous ones, and onTerminate would
    // then call itself forever.
    if (installed) {
        return;
    }
    installed = true;

    stack_t alternate{};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&alternate, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_SIGINFO supplies the si_code that decides on raising again; SA_ONSTACK moves the handler
    // to the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i].number, &action, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(onTerminate);
}

} // namespace services::crash
