// Choosing the input: archives, files or a folder through the pickers, or the files of an activation.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

void MainPage::btnUnpack_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::btnPack_Click(QObject*, const ui::RoutedEventArgs&) {}
void MainPage::btnPackFolder_Click(QObject*, const ui::RoutedEventArgs&) {}

void MainPage::NavigateToFilePage() {}

} // namespace velmor
