#pragma once

#include "platform/appmodel/application.h"
#include "platform/appmodel/frame.h"
#include "platform/appmodel/page_type.h"

namespace velmor {

// The application object: crash reporting from its construction on, the
// root frame, and the page for every activation that shows the app.
class App : public appmodel::Application {
public:
    App();

    appmodel::Frame* CreateRootFrame();
    void OnNavigationFailed(appmodel::Frame& sender, appmodel::NavigationFailedEventArgs& e);
    void OnSuspending(appmodel::Application& sender, appmodel::SuspendingEventArgs& e);

protected:
    void OnActivated(std::shared_ptr<appmodel::IActivatedEventArgs> e) override;
    void OnLaunched(std::shared_ptr<appmodel::LaunchActivatedEventArgs> e) override;
    void OnFileActivated(std::shared_ptr<appmodel::FileActivatedEventArgs> e) override;

    // The page every activation shows.
    virtual appmodel::PageType rootPageType() const;

private:
    appmodel::Frame* newRootFrame();
};

} // namespace velmor
