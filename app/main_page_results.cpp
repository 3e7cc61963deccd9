// What the user can do with the results: open the folder or a file, show a file in its folder, drag rows out; the completion toast.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::listviewResults_DragItemsStarting(QObject*, ui::DragItemsStartingEventArgs& e)
{
    std::vector<std::shared_ptr<storage::IStorageItem>> files;
    for (const std::any& item : e.Items) {
        if (const auto* row = std::any_cast<Compress::fileItemPtr>(&item); row && *row) {
            files.push_back((*row)->storageFile());
        }
    }
    e.Data->setRequestedOperation(ui::DataPackageOperation::Copy);
    e.Data->SetStorageItems(std::move(files));
}

void MainPage::showNotificationSuccess() {}

void MainPage::btnResultsFolder_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::Grid_DoubleTapped(QObject*, ui::DoubleTappedRoutedEventArgs&) {}
void MainPage::ShowInExplorer_Click(QObject*, const ui::RoutedEventArgs&) {}

} // namespace velmor
