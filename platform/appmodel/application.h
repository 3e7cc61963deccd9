#pragma once

#include "activation_args.h"
#include "event.h"
#include "suspending.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace appmodel {

struct UnhandledExceptionEventArgs {
    std::exception_ptr Exception;
    QString Message;
    // Set by a handler that wants the app to go on; otherwise the app ends.
    bool Handled = false;
};

// The application object. The platform delivers activations to it (activate)
// and raises Suspending before the app goes away (suspend). An exception that
// leaves a handler is an unhandled error: the crash-reporting client records
// it, UnhandledException is raised, and unless a handler marks it handled the
// app quits with exit code 1.
class Application {
public:
    // Creates the one application object through the callback.
    static std::unique_ptr<Application> Start(const std::function<std::unique_ptr<Application>()>& callback);
    // The application object that exists; null when none does.
    static Application* Current();

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Routes an activation to its handler by kind.
    void activate(const std::shared_ptr<IActivatedEventArgs>& args);
    // Raises Suspending; runs done once every deferral is complete or the
    // deadline has passed.
    void suspend(std::function<void()> done, int deadlineMs = 5000);

    Event<Application, SuspendingEventArgs> Suspending;
    Event<Application, UnhandledExceptionEventArgs> UnhandledException;

protected:
    virtual void OnActivated(std::shared_ptr<IActivatedEventArgs> args) { (void)args; }
    virtual void OnLaunched(std::shared_ptr<LaunchActivatedEventArgs> args) { (void)args; }
    virtual void OnFileActivated(std::shared_ptr<FileActivatedEventArgs> args) { (void)args; }

private:
    void unhandled(std::exception_ptr error, const QString& where);
};

} // namespace appmodel
