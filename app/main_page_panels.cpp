// The page's views: which containers each view shows, and the functions that switch between them.

#include "main_page.h"

#include "common/globals.h"

namespace velmor {

// Collapses the outer containers only. gridProgress, gridResultsReady, gridResultsSuccess and
// gridResultsFail keep their state, so a view that shows gridResults has to set those it depends
// on, and buttonResults_Click can count on the last outcome still being there.
void MainPage::hideAllPanels()
{
    gridControls1->setVisibility(ui::Visibility::Collapsed);
    gridControls2->setVisibility(ui::Visibility::Collapsed);
    gridDestination->setVisibility(ui::Visibility::Collapsed);
    gridResults->setVisibility(ui::Visibility::Collapsed);
    gridPassword->setVisibility(ui::Visibility::Collapsed);
    buttonResults->setVisibility(ui::Visibility::Collapsed);
    gridListview->setVisibility(ui::Visibility::Collapsed);
}

void MainPage::showWelcome()
{
    hideAllPanels();
    gridControls1->setVisibility(ui::Visibility::Visible);
    gridControls2->setVisibility(ui::Visibility::Visible);
    // The way back to the results is offered only while the list has rows; startOperation empties
    // it, so it reflects the latest run.
    if (resultsItem->Items()->Size() > 0) {
        buttonResults->setVisibility(ui::Visibility::Visible);
    }
}

// Remembers the action, which processIntoDestinationFolder later switches on, and offers the
// previous destination if there is one.
void MainPage::showDestination(actionType action)
{
    _actionType = action;
    if (previousDestinationFolder) {
        // With a previous folder its name is the title and the String36 text the subtitle. Without
        // one the String36 text moves up to the title, strNoneYet takes the subtitle, and the
        // button is disabled as it has no folder to stand for.
        textDefaultDestination->setText(previousDestinationFolder->Name());
        textDefaultDestinationSubtitle->setText(Common::Globals::localize(QStringLiteral("String36\\Text")));
        btnDefaultDestination->setIsEnabled(true);
    } else {
        textDefaultDestination->setText(Common::Globals::localize(QStringLiteral("String36\\Text")));
        textDefaultDestinationSubtitle->setText(Common::Globals::localize(QStringLiteral("strNoneYet")));
        btnDefaultDestination->setIsEnabled(false);
    }
    // Collapses just the containers that showWelcome may have opened, not the results or password
    // ones, so this view expects to follow the welcome view.
    gridControls1->setVisibility(ui::Visibility::Collapsed);
    gridControls2->setVisibility(ui::Visibility::Collapsed);
    gridDestination->setVisibility(ui::Visibility::Visible);
    buttonResults->setVisibility(ui::Visibility::Collapsed);
}

// Empties the box before showing it, so the retry sends only what is typed at this prompt.
void MainPage::showPasswordPrompt()
{
    textPassword->setPassword(QString());
    hideAllPanels();
    gridPassword->setVisibility(ui::Visibility::Visible);
}

// Shows the running state of the results view: progress visible, outcome hidden. The outcome
// functions below flip these two once the operation ends.
void MainPage::showResults(bool show)
{
    (void)show;  // every caller asks to show
    hideAllPanels();
    gridResultsReady->setVisibility(ui::Visibility::Collapsed);
    gridProgress->setVisibility(ui::Visibility::Visible);
    gridResults->setVisibility(ui::Visibility::Visible);
    gridListview->setVisibility(ui::Visibility::Visible);
}

void MainPage::updateProgress(const QString& text)
{
    textblockCancel->setText(Common::Globals::localize(QStringLiteral("String20\\Content")));
    // appendInline adds to what the label holds, so the old text is removed first; otherwise
    // successive messages would run together.
    textProgress->setText(QString());
    textProgress->appendInline(ui::Run{text, true});
}

// The folder may be null, and the label is then the bare strOpenFolder text. If that text were
// "Open folder" and the folder "Photos", the label would read "Open folder Photos".
void MainPage::updateResultsReady(std::shared_ptr<storage::StorageFolder> folder)
{
    textblockCancel->setText(Common::Globals::localize(QStringLiteral("strBack")));
    const QString openFolder = Common::Globals::localize(QStringLiteral("strOpenFolder"));
    textResultsSuccess->setText(folder ? openFolder + QLatin1Char(' ') + folder->Name() : openFolder);
    showResultsSuccess();
}

// Shows the success state and also posts the toast, so each call notifies the user again. Code
// that only needs to bring the view back should do as buttonResults_Click does.
void MainPage::showResultsSuccess()
{
    hideAllPanels();
    gridResultsReady->setVisibility(ui::Visibility::Visible);
    gridProgress->setVisibility(ui::Visibility::Collapsed);
    gridResults->setVisibility(ui::Visibility::Visible);
    gridListview->setVisibility(ui::Visibility::Visible);
    gridResultsSuccess->setVisibility(ui::Visibility::Visible);
    gridResultsFail->setVisibility(ui::Visibility::Collapsed);
    showNotificationSuccess();
}

void MainPage::updateResultsFailed(const QString& text)
{
    textblockCancel->setText(Common::Globals::localize(QStringLiteral("strBack")));
    textResultsFail->setText(text);
    showResultsFail();
}

// Mirror of showResultsSuccess with the two outcome panels swapped, and without a toast.
void MainPage::showResultsFail()
{
    hideAllPanels();
    gridResultsReady->setVisibility(ui::Visibility::Visible);
    gridProgress->setVisibility(ui::Visibility::Collapsed);
    gridResults->setVisibility(ui::Visibility::Visible);
    gridListview->setVisibility(ui::Visibility::Visible);
    gridResultsSuccess->setVisibility(ui::Visibility::Collapsed);
    gridResultsFail->setVisibility(ui::Visibility::Visible);
}

// Reopens the last results without choosing between gridResultsSuccess and gridResultsFail:
// whichever the last outcome made visible is still set. Collapsing gridProgress also makes
// btnCancel_Click return to the welcome view from here.
void MainPage::buttonResults_Click(QObject*, const ui::RoutedEventArgs&)
{
    hideAllPanels();
    gridResultsReady->setVisibility(ui::Visibility::Visible);
    gridProgress->setVisibility(ui::Visibility::Collapsed);
    gridResults->setVisibility(ui::Visibility::Visible);
    gridListview->setVisibility(ui::Visibility::Visible);
}

} // namespace velmor
