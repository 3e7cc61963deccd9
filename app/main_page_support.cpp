// The support panel: the help button, the feedback hub and the support web site.

#include "main_page.h"

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/deployment/deployment_settings.h"
#include "platform/launcher/launcher.h"
#include "platform/services/store_feedback.h"

#include <QUrl>

namespace velmor {

using services::StoreServicesFeedbackLauncher;

void MainPage::buttonSupport_Click(QObject*, const ui::RoutedEventArgs&)
{
    buttonFeedbackHub->setVisibility(StoreServicesFeedbackLauncher::IsSupported() ? ui::Visibility::Visible
                                                                                   : ui::Visibility::Collapsed);
    gridSupport->setVisibility(gridSupport->Visibility() == ui::Visibility::Collapsed ? ui::Visibility::Visible
                                                                                       : ui::Visibility::Collapsed);
}

void MainPage::buttonFeedbackHub_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(openFeedbackHub());
}

QCoro::Task<void> MainPage::openFeedbackHub()
{
    const QPointer<MainPage> self(this);
    if (StoreServicesFeedbackLauncher::IsSupported()) {
        co_await StoreServicesFeedbackLauncher::GetDefault().LaunchAsync();
    }
    if (self) {
        gridSupport->setVisibility(ui::Visibility::Collapsed);
    }
}

void MainPage::buttonWeb_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(openSupportSite());
}

QCoro::Task<void> MainPage::openSupportSite()
{
    const QPointer<MainPage> self(this);
    const QString address = supportAddress.value_or(deployment::DeploymentSettings::current().supportUrl);
    try {
        // With no address configured there is nothing to open.
        if (!address.isEmpty()) {
            co_await launcher::Launcher::LaunchUriAsync(QUrl(address));
        }
    } catch (...) {
        // A failed launch is not reported; the panel closes all the same.
    }
    if (self) {
        gridSupport->setVisibility(ui::Visibility::Collapsed);
    }
}

} // namespace velmor
