/*
 * Brings the process up and routes activations to the one App. The command line is parsed first,
 * then offered to a running instance, and only a process that keeps its request goes on to the
 * event loop. Requests handed over later by other processes pass through the same parser and the
 * same dispatch as the process's own. The objects in Main refer to one another, so the order of
 * their declarations is also the order their lifetimes depend on.
 */
#include "program.h"

#include "app.h"
#include "archive/timer_slack.h"
#include "platform/appmodel/command_line.h"
#include "platform/appmodel/session_end.h"
#include "platform/appmodel/single_instance.h"
#include "platform/appmodel/termination_watcher.h"
#include "platform/appmodel/widget_map.h"
#include "platform/appmodel/window.h"
#include "platform/storage/file_names.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>

#include <clocale>
#include <cstdio>
#include <cstring>

#include <langinfo.h>

namespace velmor {

Q_LOGGING_CATEGORY(lcActivation, "velmor.activation", QtInfoMsg)

namespace {

const QString kScheme = QStringLiteral("velmor");

// Archive names reach libarchive as UTF-8; the locale must say so.
void useUtf8Locale()
{
    // Takes the user's locale from the environment; the codeset query below reads the result, so
    // it must come after this call.
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    // With LANG=C, for example, the codeset is not "UTF-8" and the whole locale is replaced by
    // C.UTF-8, including categories such as dates and numbers.
    if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) {
        std::setlocale(LC_ALL, "C.UTF-8");
    }
}

QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 to leave out the program name, which the parser is not meant to see as an
    // argument.
    for (int i = 1; i < argc; ++i) {
        // Every byte kept, so a file named in Latin-1 can still be opened.
        arguments << storage::fileNameText(QByteArray(argv[i]));
    }
    return arguments;
}

void dispatch(appmodel::Application& app, const appmodel::ActivationRequest& request)
{
    const auto activation = appmodel::makeActivation(request);
    qCDebug(lcActivation).noquote() << "activation:" << appmodel::describeActivation(*activation);
    app.activate(activation);
}

} // namespace

// Returns 2 for a bad command line, 1 when a running instance did not take the request, 0 when it
// did, and otherwise the event loop's exit code.
int Program::Main(int argc, char** argv)
{
    useUtf8Locale();
    Compress::tightenTimerSlack();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmor"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zip Velmor"));
    QApplication::setDesktopFileName(QStringLiteral("org.velmor.Velmor"));
    QApplication::setApplicationVersion(QStringLiteral(VELMOR_VERSION));

    // QApplication has taken its own options out of argv.
    const QStringList arguments = commandLine(argc, argv);
    // Sent along with the arguments, because a relative path such as "a.zip" means something only
    // in the folder it was typed in, and the receiving process may have another.
    const QString workDir = QDir::currentPath();
    const auto parsed = appmodel::parseCommandLine(arguments, workDir, kScheme);
    // Checked before any instance is contacted, so a mistyped command ends here with the usage
    // text and never reaches a running window.
    if (const auto* error = std::get_if<appmodel::CommandLineError>(&parsed)) {
        std::fprintf(stderr, "velmor: %s\n%s\n", error->message.toLocal8Bit().constData(),
                     appmodel::usageText().toLocal8Bit().constData());
        return 2;
    }

    // Declared before instance and sessionEnd, which use it, so it is destroyed after them; the
    // message handler's reference to app relies on that.
    const std::unique_ptr<appmodel::Application> app =
        appmodel::Application::Start([] { return std::make_unique<App>(); });

    appmodel::SingleInstance instance(appmodel::SingleInstance::defaultSocketFolder());
    switch (instance.handOverOrListen({workDir, arguments})) {
    case appmodel::SingleInstance::Outcome::HandedOver:
        return 0;
    case appmodel::SingleInstance::Outcome::NotTaken:
        // It may still act on it: doing it here as well could do it twice.
        std::fputs("velmor: the running window did not take this request; nothing was done\n", stderr);
        return 1;
    case appmodel::SingleInstance::Outcome::Primary:
    case appmodel::SingleInstance::Outcome::Standalone:
        break;
    }
    QObject::connect(&instance, &appmodel::SingleInstance::messageReceived, &instance,
                     [&app](const appmodel::HandoverMessage& message) {
                         const auto handed = appmodel::parseCommandLine(message.arguments, message.workDir, kScheme);
                         // A bad request from another process is logged and dropped, while the
                         // same error in this process's own command line ends it.
                         if (const auto* error = std::get_if<appmodel::CommandLineError>(&handed)) {
                             qCWarning(lcActivation).noquote()
                                 << "dropping the activation of another process:" << error->message;
                             return;
                         }
                         dispatch(*app, std::get<appmodel::ActivationRequest>(handed));
                     });

    appmodel::WidgetMap::startFromEnvironment(&qapp);

    appmodel::TerminationWatcher termination;
    appmodel::SessionEnd sessionEnd(*app, termination, [] { QCoreApplication::quit(); });

    // The error case returned earlier, so the parsed value holds a request here.
    dispatch(*app, std::get<appmodel::ActivationRequest>(parsed));
    const int exitCode = QApplication::exec();
    // Runs after the loop has ended but while app and qapp still exist; the exit code is kept
    // aside until the window is closed.
    appmodel::Window::Current().Close();
    return exitCode;
}

} // namespace velmor
