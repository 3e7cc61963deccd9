// Running an operation for the chosen action, showing its outcome, the password retry, cancel and back.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::btnCancel_Click(QObject*, const ui::RoutedEventArgs&)
{
    if (gridPassword->Visibility() == ui::Visibility::Visible) {
        // The engine has finished already; leaving the prompt cancels nothing.
        showWelcome();
        return;
    }
    if (currentPacker) {
        currentPacker->cancelOn = true;
    }
    if (gridProgress->Visibility() == ui::Visibility::Collapsed) {
        showWelcome();
    }
}

void MainPage::btnBack_Click(QObject*, const ui::RoutedEventArgs&)
{
    if (currentPacker) {
        currentPacker->cancelOn = true;
    }
    showWelcome();
}

void MainPage::textPassword_KeyUp(QObject* sender, ui::KeyRoutedEventArgs& e)
{
    if (e.Key == ui::VirtualKey::Enter) {
        btnPassword_Click(sender, ui::RoutedEventArgs{});
    }
}

void MainPage::btnPassword_Click(QObject*, const ui::RoutedEventArgs&) {}

} // namespace velmor
