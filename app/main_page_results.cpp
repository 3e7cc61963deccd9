// What the user can do with the results: open the folder or a file, show a file in its folder, drag rows out; the completion toast.

#include "main_page.h"

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"
#include "platform/launcher/launcher.h"

#include <QMetaObject>

namespace velmor {

using Common::Globals;

namespace {

// The row whose element raised the event: its data context.
Compress::fileItemPtr rowOf(QObject* sender)
{
    const auto* element = dynamic_cast<const ui::FrameworkElement*>(sender);
    // Covers both a null sender and one that is not a FrameworkElement, since dynamic_cast gives
    // null for either.
    if (!element) {
        return nullptr;
    }
    // The pointer form of any_cast gives null when the context holds another type, where the value
    // form would throw.
    const auto* row = std::any_cast<Compress::fileItemPtr>(&element->DataContext());
    return row ? *row : nullptr;
}

} // namespace

void MainPage::listviewResults_DragItemsStarting(QObject*, ui::DragItemsStartingEventArgs& e)
{
    std::vector<std::shared_ptr<storage::IStorageItem>> files;
    for (const std::any& item : e.Items) {
        // Items that hold another type, or an empty row pointer, are skipped, so the package may
        // carry fewer files than there were dragged items.
        if (const auto* row = std::any_cast<Compress::fileItemPtr>(&item); row && *row) {
            files.push_back((*row)->storageFile());
        }
    }
    // Asks for a copy, so dropping a row elsewhere is not meant to take the file out of the
    // results folder.
    e.Data->setRequestedOperation(ui::DataPackageOperation::Copy);
    e.Data->SetStorageItems(std::move(files));
}

QString MainPage::successToastPayload()
{
    return QStringLiteral("<toast><visual><binding template=\"ToastGeneric\"><text>") +
           Globals::localize(QStringLiteral("strSuccess")) + QStringLiteral("</text><text>") + Globals::appName +
           QStringLiteral(" ") + Globals::localize(QStringLiteral("strHasFinished")) +
           QStringLiteral("</text><image placement=\"AppLogoOverride\" "
                          "src=\"ms-appx:///Assets/Square44x44Logo.png\"/></binding></visual></toast>");
}

void MainPage::showNotificationSuccess()
{
    auto toastXml = std::make_shared<notifications::XmlDocument>();
    toastXml->LoadXml(successToastPayload());
    const auto notifier = notifications::ToastNotificationManager::CreateToastNotifier();
    auto toast = std::make_shared<notifications::ToastNotification>(toastXml);
    // The handler holds the shared route, not the page, because the toast can outlive the page.
    // The mutex stays locked during the call, so the page cannot finish its destruction halfway
    // through it.
    toast->addActivated([route = toastRoute_.route(this)](const auto& sender, const std::any& args) {
        const std::lock_guard lock(route->mutex);
        if (route->page) {
            route->page->Toast_Activated(sender, args);
        }
    });
    notifier->Show(toast);
}

// Must only queue the work. The caller holds the route's mutex, and a blocking call could wait for
// the UI thread while that thread waits for the same mutex in ~ToastRouteOwner. With the page as
// context, Qt drops a queued call whose page has been destroyed.
void MainPage::Toast_Activated(const std::shared_ptr<notifications::ToastNotification>&, const std::any&)
{
    // This is the toast's thread: the results folder belongs to the UI thread,
    // so it is read there, when the button's handler runs.
    QMetaObject::invokeMethod(
        this, [this] { btnResultsFolder_Click(nullptr, ui::RoutedEventArgs{}); }, Qt::QueuedConnection);
}

// Waits for a handler that is already running, then clears the page so that later activations find
// null and do nothing. If no toast was ever made there is no route to clear.
MainPage::ToastRouteOwner::~ToastRouteOwner()
{
    if (route_) {
        const std::lock_guard lock(route_->mutex);
        route_->page = nullptr;
    }
}

// Created on first use and shared by later toasts. The page is recorded only then, so one owner
// must serve one page.
std::shared_ptr<MainPage::ToastRoute> MainPage::ToastRouteOwner::route(MainPage* page)
{
    if (!route_) {
        route_ = std::make_shared<ToastRoute>();
        route_->page = page;
    }
    return route_;
}

// Ignores its sender, which lets Toast_Activated pass null. The folder is read at click time from
// resultsItem, where startOperation puts the destination.
void MainPage::btnResultsFolder_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(LaunchFolder(resultsItem->storageFolder()));
}

QCoro::Task<void> MainPage::LaunchFolder(std::shared_ptr<storage::StorageFolder> folder)
{
    // A null folder is accepted and opens nothing, so callers need not test for it.
    if (!folder) {
        co_return;
    }
    co_await launcher::Launcher::LaunchFolderAsync(std::move(folder));
}

void MainPage::Grid_DoubleTapped(QObject* sender, ui::DoubleTappedRoutedEventArgs&)
{
    const Compress::fileItemPtr row = rowOf(sender);
    // The row may be missing, or may have no file to open; the tap then does nothing.
    if (!row || !row->storageFile()) {
        return;
    }
    appmodel::fireAndForget(launcher::Launcher::LaunchFileAsync(row->storageFile()));
}

void MainPage::ShowInExplorer_Click(QObject* sender, const ui::RoutedEventArgs&)
{
    const Compress::fileItemPtr row = rowOf(sender);
    if (!row || !row->storageFile()) {
        return;
    }
    launcher::FolderLauncherOptions options;
    // The folder is what gets opened; the file is only named as the item to select in it.
    options.ItemsToSelect.push_back(row->storageFile());
    appmodel::fireAndForget(launcher::Launcher::LaunchFolderAsync(row->parent, std::move(options)));
}

} // namespace velmor
