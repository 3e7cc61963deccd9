// The support panel: the help button, the feedback hub and the support web site.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::buttonSupport_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::buttonFeedbackHub_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::buttonWeb_Click(QObject*, const ui::RoutedEventArgs&) {}

} // namespace velmor
