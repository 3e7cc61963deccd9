// The destination folder: picking one, taking the remembered one, and remembering it across runs.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::getLocalSettings() {}

void MainPage::startPreviousDestinationFolder() {}

QCoro::Task<void> MainPage::restoreFinished()
{
    co_return;
}

void MainPage::btnDestination_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::btnDefaultDestination_Click(QObject*, const ui::RoutedEventArgs&) {}

} // namespace velmor
