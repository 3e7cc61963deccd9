// Runs one scenario in a process of its own, named by the first argument.
// The parent test gives it private XDG folders and reads what it left.

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/services/hockey_client.h"
#include "platform/services/tapstream.h"
#include "platform/settings/application_data.h"
#include "platform/settings/property_set.h"

#include <QCoreApplication>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <cstdio>
#include <stdexcept>

#include <sys/mman.h>

namespace {

// Does not return: the parent kills the process. Each value names its own content, for example
// "27:" followed by 200000 times "b" (27 % 26 = 1), so the parent can tell a complete value from a
// mixed one.
int settingsWriteLoop(const QString& file)
{
    settings::PropertySet values(file);
    for (int i = 0;; ++i) {
        // Large enough that a write takes a while, so a kill lands inside one.
        const QString value = QString::number(i) + QLatin1Char(':') + QString(200000, QChar('a' + i % 26));
        values.Insert(QStringLiteral("big"), value);
        // Printed after the first Insert has returned, so the parent knows that one complete value
        // is on disk. The flush is needed because output to a pipe is buffered and the loop never
        // ends.
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

int startLikeThePage(bool withLegacyPrefix)
{
    Common::Globals::appName = QStringLiteral("Zip Velmor");
    Common::Globals::appPrefix = QStringLiteral("zorerurir");
    Common::Globals::legacyPrefix = withLegacyPrefix ? QStringLiteral("zip") : QString();
    // Blocks in an event loop until the setup has finished, so the events below find a client to
    // go to.
    QCoro::waitFor(Common::Globals::setupServicesAsync());
    Common::Globals::GetXml();
    Common::Globals::logEvent(QStringLiteral("pintostart"));
    Common::Globals::logEvent(QStringLiteral("pintostart"));
    return 0;
}

// Returns 0 only when Instance throws; a client that exists after logEvent makes it 1.
int logBeforeCreate()
{
    Common::Globals::legacyPrefix = QStringLiteral("zip");
    Common::Globals::logEvent(QStringLiteral("pintostart"));
    try {
        tapstream::Tapstream::Instance();
    } catch (const tapstream::NotCreatedError&) {
        std::puts("not created");
        return 0;
    }
    return 1;
}

int createTwice()
{
    tapstream::Config first;
    first.installEventName = QStringLiteral("first-install");
    first.openEventName = QStringLiteral("first-open");
    tapstream::Tapstream::Create(QStringLiteral("abc"), QStringLiteral("secret-one"), first);
    tapstream::Config second;
    second.installEventName = QStringLiteral("second-install");
    second.openEventName = QStringLiteral("second-open");
    tapstream::Tapstream::Create(QStringLiteral("def"), QStringLiteral("secret-two"), second);
    // The second argument marks the event as one-time, so of these two calls one is expected in
    // the queue.
    tapstream::Tapstream::Instance().FireEvent(tapstream::Event(QStringLiteral("first-once"), true));
    tapstream::Tapstream::Instance().FireEvent(tapstream::Event(QStringLiteral("first-once"), true));
    return 0;
}

QCoro::Task<void> failLater()
{
    QTimer timer;
    timer.start(10);
    // Suspends the task, so the exception is thrown later from the event loop and not inside the
    // fireAndForget call.
    co_await timer;
    throw std::runtime_error("boom in a task nobody awaits");
}

int unawaitedTaskThrows(QCoreApplication& app)
{
    services::HockeyClient::Current().Configure(QStringLiteral("0123456789abcdef0123456789abcdef"));
    appmodel::fireAndForget(failLater());
    // The task fails after about 10 ms; quitting at 300 ms with code 0 shows that the event loop
    // outlived the error.
    QTimer::singleShot(300, &app, [] { QCoreApplication::quit(); });
    return app.exec();
}

// Ends the process in the named way. Configure comes first so that the report carries the app id.
// The write to the PROT_NONE page is volatile so that the compiler keeps it.
[[noreturn]] void crash(const QString& how)
{
    services::HockeyClient::Current().Configure(QStringLiteral("0123456789abcdef0123456789abcdef"));
    if (how == QLatin1String("segv")) {
        // A real fault the processor raises (not a null store, which a
        // sanitizer build stops before it happens).
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
    } else if (how == QLatin1String("abort")) {
        std::abort();
    } else if (how == QLatin1String("exception")) {
        // No caller catches this, so it ends in std::terminate.
        throw std::runtime_error("nobody catches this");
    }
    // Reached for "bus" and for any name not listed above; the abort covers a raise that returns.
    std::raise(SIGBUS);
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // value() gives an empty string for a missing argument, which then ends as an unknown scenario
    // with exit code 64.
    const QString scenario = args.value(0);
    if (scenario == QLatin1String("settings-write-loop")) {
        return settingsWriteLoop(args.value(1));
    }
    if (scenario == QLatin1String("start")) {
        return startLikeThePage(true);
    }
    if (scenario == QLatin1String("start-without-legacy-prefix")) {
        return startLikeThePage(false);
    }
    if (scenario == QLatin1String("log-before-create")) {
        return logBeforeCreate();
    }
    if (scenario == QLatin1String("create-twice")) {
        return createTwice();
    }
    if (scenario == QLatin1String("unawaited-task-throws")) {
        return unawaitedTaskThrows(app);
    }
    if (scenario == QLatin1String("crash")) {
        crash(args.value(1));
    }
    std::fprintf(stderr, "unknown scenario\n");
    return 64;
}
