#include "main_page.h"

namespace velmor {

MainPage::MainPage(QWidget* parent) : ui::Page(parent) {}

void MainPage::NavigateToFilePage() {}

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
