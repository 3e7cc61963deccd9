// The launcher tile of the last destination: pinning, unpinning, its content, and launches from it.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::setupUIVisibility() {}

void MainPage::btnPin_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::btnUnpin_Click(QObject*, const ui::RoutedEventArgs&) {}

QCoro::Task<void> MainPage::UpdateLastDestinationTile()
{
    co_return;
}

QCoro::Task<void> MainPage::handleTileActivation(QString arguments)
{
    (void)arguments;
    co_return;
}

void MainPage::OnNavigatedTo(const ui::NavigationEventArgs& e)
{
    (void)e;
}

} // namespace velmor
