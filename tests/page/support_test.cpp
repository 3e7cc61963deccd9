// The support panel: the help button toggles it, its buttons open the
// feedback hub (never on Linux) or the support site, then close it.

#include "page_fixture.h"

#include "tests/support/launch_recorder.h"

#include <QTest>

namespace {

using pagetest::visibilityOf;
using testsupport::LaunchRecorder;
using ui::Visibility;

// Exercises the support panel through its buttons and reads the result from gridSupport's
// visibility and the recorded launches. Each test starts with a fresh page and a configured
// support address, and most call openPanel first so that the starting state is known. Whatever
// becomes of a launch, pressing a button inside the panel must leave it collapsed.
class SupportTest : public pagetest::PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        page->supportAddress = QStringLiteral("https://example.org/velmor/support?from=app");
    }
    // The help button is a toggle, so it is pressed only when the panel is collapsed; pressing it
    // while open would close it.
    void openPanel()
    {
        if (visibilityOf(*page, "gridSupport") == Visibility::Collapsed) {
            QTest::mouseClick(page->buttonHelp, Qt::LeftButton);
        }
        ASSERT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Visible);
    }

    LaunchRecorder launches;
};

TEST_F(SupportTest, TheHelpButtonTogglesThePanelWithoutTheFeedbackButton)
{
    const Visibility initial = visibilityOf(*page, "gridSupport");
    for (int press = 1; press <= 3; ++press) {
        QTest::mouseClick(page->buttonHelp, Qt::LeftButton);
        // No starting state is assumed. From Collapsed, presses 1, 2 and 3 give open, closed,
        // open; from Visible they give closed, open, closed.
        const bool open = (initial == Visibility::Collapsed) == (press % 2 == 1);
        EXPECT_EQ(visibilityOf(*page, "gridSupport"), open ? Visibility::Visible : Visibility::Collapsed) << press;
        EXPECT_EQ(visibilityOf(*page, "buttonFeedbackHub"), Visibility::Collapsed) << "no feedback hub on Linux";
        EXPECT_EQ(page->buttonFeedbackHub->isVisible(), false);
    }
}

TEST_F(SupportTest, ThePanelStaysOpenWhileTheViewsChange)
{
    openPanel();
    page->showDestination(velmor::MainPage::actionUnpack);
    page->showResults(true);
    page->updateResultsFailed(QStringLiteral("failed"));
    page->showPasswordPrompt();
    page->showWelcome();
    EXPECT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Visible);
}

TEST_F(SupportTest, TheWebButtonOpensTheSupportSiteThenClosesThePanel)
{
    openPanel();
    QTest::mouseClick(page->buttonWeb, Qt::LeftButton);
    // The address must reach the opener with its query string intact.
    EXPECT_EQ(launches.opened,
              std::vector<QString>{QStringLiteral("xdg-open https://example.org/velmor/support?from=app")});
    EXPECT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Collapsed);

    openPanel();
    EXPECT_EQ(visibilityOf(*page, "buttonFeedbackHub"), Visibility::Collapsed);
}

TEST_F(SupportTest, AFailingWebLaunchClosesThePanelAllTheSame)
{
    // The panel must close both when the launcher reports no start and when it throws. openPanel
    // opens it again for the second round.
    for (const auto outcome : {LaunchRecorder::Outcome::NotStarted, LaunchRecorder::Outcome::Throws}) {
        launches.outcome = outcome;
        openPanel();
        QTest::mouseClick(page->buttonWeb, Qt::LeftButton);
        EXPECT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Collapsed);
    }
}

TEST_F(SupportTest, WithNoSiteConfiguredTheWebButtonOpensNothing)
{
    page->supportAddress = QString();
    openPanel();
    QTest::mouseClick(page->buttonWeb, Qt::LeftButton);
    EXPECT_TRUE(launches.opened.empty());
    EXPECT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Collapsed);
}

TEST_F(SupportTest, TheFeedbackButtonOnlyClosesThePanelWhereNoHubExists)
{
    openPanel();
    // click() is used because the button is collapsed and cannot be reached with the mouse; Qt's
    // click() needs it enabled, not visible.
    page->buttonFeedbackHub->click();
    EXPECT_TRUE(launches.opened.empty());
    EXPECT_EQ(visibilityOf(*page, "gridSupport"), Visibility::Collapsed);
}

} // namespace
