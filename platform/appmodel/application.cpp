/*
 * Delivers activations and suspension to the application object's virtual handlers and events.
 * Exceptions that leave those handlers end in unhandled(), which records them, lets
 * UnhandledException subscribers decide, and otherwise queues the exit. The current object is a
 * process-wide pointer kept by the constructor and destructor.
 */
#include "application.h"

#include "platform/services/hockey_client.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTimer>

namespace appmodel {

Q_LOGGING_CATEGORY(lcApplication, "velmor.appmodel", QtInfoMsg)

namespace {

// Does not own the object; whoever holds the result of Start() does.
Application* g_current = nullptr;

} // namespace

std::unique_ptr<Application> Application::Start(const std::function<std::unique_ptr<Application>()>& callback)
{
    return callback();
}

Application* Application::Current()
{
    return g_current;
}

Application::Application()
{
    g_current = this;
}

Application::~Application()
{
    // If a newer object has taken over the pointer, destroying the older one must leave it in
    // place.
    if (g_current == this) {
        g_current = nullptr;
    }
}

void Application::activate(const std::shared_ptr<IActivatedEventArgs>& args)
{
    if (!args) {
        return;
    }
    try {
        switch (args->Kind()) {
        case ActivationKind::Launch:
            OnLaunched(std::static_pointer_cast<LaunchActivatedEventArgs>(args));
            break;
        case ActivationKind::File:
            OnFileActivated(std::static_pointer_cast<FileActivatedEventArgs>(args));
            break;
        // Protocol, toast and unlisted kinds arrive here still typed as the base, so the override
        // has to check Kind() itself.
        default:
            OnActivated(args);
            break;
        }
    } catch (...) {
        unhandled(std::current_exception(), QStringLiteral("an activation handler"));
    }
}

void Application::suspend(std::function<void()> done, int deadlineMs)
{
    // Shared, because the timer below can still need the state after this function has returned.
    auto state = std::make_shared<detail::SuspensionState>();
    state->deadline = QDateTime::currentDateTimeUtc().addMSecs(deadlineMs);
    state->onFinished = std::move(done);
    SuspendingEventArgs args(state);
    try {
        Suspending.raise(*this, args);
    } catch (...) {
        unhandled(std::current_exception(), QStringLiteral("the suspension handler"));
    }
    state->raised = true;
    // Without a pending deferral there is nothing to time out, and without a QCoreApplication
    // there is no context object for the timer.
    if (state->pending > 0 && QCoreApplication::instance()) {
        QTimer::singleShot(deadlineMs, QCoreApplication::instance(), [state] { state->finish(); });
    }
    state->finishWhenDone();
}

void Application::unhandled(std::exception_ptr error, const QString& where)
{
    // Recorded before the event is raised, so an error that a handler later marks as handled is
    // reported too.
    services::HockeyClient::Current().recordUnhandled(error, where);
    UnhandledExceptionEventArgs args{error, QString(), false};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        args.Message = QString::fromUtf8(e.what());
    } catch (...) {
        args.Message = QStringLiteral("unknown error");
    }
    try {
        UnhandledException.raise(*this, args);
    } catch (...) {
        // Recorded only, not passed to unhandled() again, which could recurse without end if the
        // handler kept throwing.
        services::HockeyClient::Current().recordUnhandled(std::current_exception(), QStringLiteral("UnhandledException"));
    }
    if (!args.Handled && QCoreApplication::instance()) {
        qCCritical(lcApplication).noquote() << "ending after an unhandled error:" << args.Message;
        // Queued, so it takes effect also when the event loop has not started yet.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

} // namespace appmodel
