/*
 * Sets up the application object and turns activations into a root frame that shows the main page.
 * Protocol and file activations get their frame from CreateRootFrame, while a launch looks it up
 * or builds it itself; both build through newRootFrame, so a new frame has its failure handler
 * before it is navigated. The window holds the frame between activations, so a later one finds the
 * existing page and hands its work to it instead of navigating again.
 */
#include "app.h"

#include "main_page.h"
#include "platform/appmodel/application_languages.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/appmodel/window.h"
#include "platform/deployment/deployment_settings.h"
#include "platform/services/hockey_client.h"
#include "platform/services/store_engagement.h"

#include <QGuiApplication>
#include <QIcon>

#include <stdexcept>

namespace velmor {

using appmodel::Window;

App::App()
{
    // Taskbars and window switchers show the window's icon, and match the
    // window to its desktop entry by this name.
    if (QGuiApplication::desktopFileName().isEmpty()) {
        QGuiApplication::setDesktopFileName(QStringLiteral("org.velmor.Velmor"));
    }
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/velmor.svg")));
    Suspending.subscribe([this](appmodel::Application& sender, appmodel::SuspendingEventArgs& e) {
        OnSuspending(sender, e);
    });
    services::HockeyClient::Current().Configure(deployment::DeploymentSettings::current().crashAppId);
}

// A derived application can override this to show another page. The launch and file handlers cast
// the content to MainPage and skip their page-specific steps when the cast gives null.
appmodel::PageType App::rootPageType() const
{
    return appmodel::PageType::of<MainPage>(QStringLiteral("velmor.MainPage"));
}

appmodel::Frame* App::newRootFrame()
{
    auto* frame = new appmodel::Frame;
    frame->NavigationFailed.subscribe([this](appmodel::Frame& sender, appmodel::NavigationFailedEventArgs& e) {
        OnNavigationFailed(sender, e);
    });
    return frame;
}

void App::OnActivated(std::shared_ptr<appmodel::IActivatedEventArgs> e)
{
    if (e->Kind() == appmodel::ActivationKind::Protocol) {
        appmodel::Frame* rootFrame = CreateRootFrame();
        // Navigates only an empty frame; a page that is already there stays with its state.
        if (rootFrame->Content() == nullptr && !rootFrame->Navigate(rootPageType())) {
            throw std::runtime_error("Failed to create initial page");
        }
        Window::Current().Activate();
    }
    if (const auto toast = std::dynamic_pointer_cast<appmodel::ToastNotificationActivatedEventArgs>(e)) {
        services::StoreServicesEngagementManager::GetDefault().ParseArgumentsAndTrackAppLaunch(toast->Argument());
    }
}

void App::OnLaunched(std::shared_ptr<appmodel::LaunchActivatedEventArgs> e)
{
    appmodel::Frame* rootFrame = Window::Current().Content();
    if (rootFrame == nullptr) {
        rootFrame = newRootFrame();
        Window::Current().Content(rootFrame);
    }
    // A prelaunch leaves an empty frame in a window that is not activated. The later real launch
    // finds that frame, sees no content and navigates then.
    if (e->PrelaunchActivated()) {
        return;
    }
    if (rootFrame->Content() == nullptr) {
        rootFrame->Navigate(rootPageType(), e->Arguments());
    } else if (!e->Arguments().isEmpty()) {
        if (auto* page = qobject_cast<MainPage*>(rootFrame->Content())) {
            appmodel::fireAndForget(page->handleTileActivation(e->Arguments()));
        }
    }
    Window::Current().Activate();
}

appmodel::Frame* App::CreateRootFrame()
{
    if (appmodel::Frame* existing = Window::Current().Content()) {
        return existing;
    }
    appmodel::Frame* rootFrame = newRootFrame();
    rootFrame->Language(appmodel::ApplicationLanguages::Languages().first());
    Window::Current().Content(rootFrame);
    return rootFrame;
}

void App::OnFileActivated(std::shared_ptr<appmodel::FileActivatedEventArgs> e)
{
    appmodel::Frame* rootFrame = CreateRootFrame();
    if (rootFrame->Content() == nullptr && !rootFrame->Navigate(rootPageType())) {
        throw std::runtime_error("Failed to create initial page");
    }
    if (auto* page = qobject_cast<MainPage*>(rootFrame->Content())) {
        // Stored before the call, because NavigateToFilePage takes no parameter and reads the
        // files from this field.
        page->_fileEventArgs = e;
        page->NavigateToFilePage();
    }
    Window::Current().Activate();
}

void App::OnNavigationFailed(appmodel::Frame& sender, appmodel::NavigationFailedEventArgs& e)
{
    (void)sender;
    // The exception carries the page type's name, which the caller of Navigate would not learn
    // from a false result.
    throw std::runtime_error(("Failed to load Page " + e.SourcePageType).toStdString());
}

void App::OnSuspending(appmodel::Application& sender, appmodel::SuspendingEventArgs& e)
{
    (void)sender;
    auto deferral = e.SuspendingOperation().GetDeferral();
    deferral.Complete();
}

} // namespace velmor
