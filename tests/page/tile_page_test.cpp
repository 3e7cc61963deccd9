// The launcher tile of the last destination folder: pinning and unpinning
// from the page, what the tile shows, and launches from it.

#include "page_fixture.h"

#include "platform/notifications/desktop_entry.h"
#include "platform/notifications/tile_entry.h"
#include "platform/notifications/tile_updater.h"
#include "platform/services/attribution_queue.h"
#include "platform/settings/app_folders.h"
#include "platform/ui/dispatcher_timer.h"
#include "tests/support/launch_recorder.h"
#include "tests/support/run_coro.h"
#include "tests/support/tile_prompt_driver.h"

#include <QCoreApplication>
#include <QTest>

namespace {

using notifications::DesktopEntry;
using notifications::TileUpdater;
using pagetest::visibilityOf;
using testsupport::LaunchRecorder;
using ui::Visibility;

// The pinning tests read the page's own entry through this id, so it has to match the one the page
// pins under.
const QString kId = QStringLiteral("11500");

// Reads the stored entry anew on each call, so a result taken before a page action does not follow
// later changes. An empty optional means that no tile is pinned.
std::optional<DesktopEntry> tileEntry()
{
    return notifications::tile_entry::read(kId);
}

// The texts of the payload the pinned tile keeps for that template.
QStringList payloadTexts(const QString& bindingTemplate)
{
    const auto entry = tileEntry();
    const auto payload = entry ? entry->value(TileUpdater::payloadKey(bindingTemplate)) : std::nullopt;
    if (!payload) {
        // A marker text keeps a missing tile or payload apart from a payload without text
        // elements, which gives an empty list.
        return {QStringLiteral("<no payload>")};
    }
    notifications::XmlDocument document;
    document.LoadXml(*payload);
    QStringList texts;
    for (const auto& text : document.GetElementsByTagName(QStringLiteral("text"))) {
        texts << text.InnerText();
    }
    return texts;
}

// The tile entry outlives the page object, so the fixture removes it on both sides of a test;
// otherwise a tile pinned by one test would decide which buttons the next one starts with.
class TilePageTest : public pagetest::PageFixture {
protected:
    void SetUp() override
    {
        // Has to come before the base SetUp: a page picks its buttons when it is built, and a
        // leftover entry would make it start with the unpin button.
        notifications::tile_entry::remove(kId);
        PageFixture::SetUp();
        page->activateWindow();
    }
    void TearDown() override { notifications::tile_entry::remove(kId); }

    // Presses the pin button and answers the prompt.
    void pin(bool accept)
    {
        // The click only brings up the prompt. The answer and the event processing after it let
        // the page finish its work, so callers can check the buttons and the entry right away. A
        // failed ASSERT_TRUE leaves this helper but not the test that called it.
        QTest::mouseClick(page->btnPin, Qt::LeftButton);
        ASSERT_TRUE(testsupport::answerTilePrompt(accept));
        QApplication::processEvents();
    }
    // Looks the timer up among the page's children, so null means that no confirmation is running
    // or that a finished timer has been deleted.
    ui::DispatcherTimer* confirmationTimer() const { return page->findChild<ui::DispatcherTimer*>(); }

    // Built with the fixture of each test, so `opened` starts empty and is in place before SetUp
    // runs.
    LaunchRecorder launches;
};

TEST(TileTemplates, AreTheTwoFixedTextsCharacterForCharacter)
{
    // The two templates differ in just two places: %1 is the binding's name and %2 the wrapping of
    // the first text. Line ends are \r\n, and they count in the comparison and in the sizes.
    const auto lines = [](const char* binding, const char* firstWrap) {
        return QStringLiteral("\r\n<tile>\r\n<visual branding='name'>\r\n<binding template='%1'>\r\n"
                              "    <text hint-style='subtitle' hint-wrap='%2'></text>\r\n"
                              "    <text hint-style='caption' hint-wrap='true'></text>\r\n</binding>\r\n</visual>\r\n"
                              "</tile>")
            .arg(QLatin1String(binding), QLatin1String(firstWrap));
    };
    EXPECT_EQ(velmor::MainPage::tileTemplateMedium, lines("TileMedium", "false"));
    EXPECT_EQ(velmor::MainPage::tileTemplateWide, lines("TileWide", "true"));
    // The shared frame is 200 characters long. "TileMedium" and "false" add 10 + 5 = 15,
    // "TileWide" and "true" add 8 + 4 = 12, hence 215 and 212.
    EXPECT_EQ(velmor::MainPage::tileTemplateMedium.size(), 215);
    EXPECT_EQ(velmor::MainPage::tileTemplateWide.size(), 212);
}

TEST_F(TilePageTest, WithoutATileThePinButtonShows)
{
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "textAdded"), Visibility::Collapsed);
}

TEST_F(TilePageTest, WithAPinnedTileTheUnpinButtonShows)
{
    // An entry with nothing but a name is enough to count as pinned. The page from SetUp was built
    // before it existed, so a new page has to be made to see it.
    notifications::DesktopEntry entry;
    entry.setValue(QStringLiteral("Name"), QStringLiteral("Zip Velmor"));
    notifications::tile_entry::write(kId, entry);
    page = std::make_unique<velmor::MainPage>();
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "textAdded"), Visibility::Collapsed);
}

TEST_F(TilePageTest, APinnedTileStartsTheAppWithItsArgumentsAndShowsTheLastFolder)
{
    // Set before pinning, because the texts checked below are those the tile gets at the moment it
    // is pinned.
    page->previousDestinationFolder = downloads;
    pin(true);
    const auto entry = tileEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->value(QStringLiteral("Name")), QStringLiteral("Zip Velmor"));
    // Comparing the split arguments rather than the raw line keeps the test independent of how the
    // program's path is quoted.
    EXPECT_EQ(DesktopEntry::splitExec(entry->value(QStringLiteral("Exec")).value_or(QString())),
              (QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--arguments"),
                           QStringLiteral("lastfolder")}));
    // The icon is a file that can be read, so its bytes are compared with the bundled logo and its
    // path is left open. The wide logo is kept as its ms-appx address and compared as text.
    const QString icon = entry->value(QStringLiteral("Icon")).value_or(QString());
    EXPECT_EQ(testsupport::readAll(icon), testsupport::readAll(QStringLiteral(":/Assets/Square150x150Logo.png")));
    EXPECT_EQ(entry->value(QStringLiteral("X-Velmor-WideLogo")), QStringLiteral("ms-appx:///Assets/Wide310x150Logo.png"));
    EXPECT_EQ(entry->value(QStringLiteral("X-Velmor-ForegroundText")), QStringLiteral("light"));

    const QString lastArchive = pagetest::text("strLastArchive");
    EXPECT_EQ(payloadTexts(QStringLiteral("TileMedium")), (QStringList{lastArchive, QStringLiteral("📁 Downloads")}));
    EXPECT_EQ(payloadTexts(QStringLiteral("TileWide")), (QStringList{lastArchive, QStringLiteral("📁 Downloads")}));
    // The comment carries the same two texts as the payloads, joined by a colon and a space.
    EXPECT_EQ(entry->value(QStringLiteral("Comment")), lastArchive + QStringLiteral(": 📁 Downloads"));
}

TEST_F(TilePageTest, TheConfirmationShowsForFiveSecondsThenTheUnpinButton)
{
    pin(true);
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "textAdded"), Visibility::Visible);
    ui::DispatcherTimer* timer = confirmationTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Interval(), std::chrono::milliseconds(5000));
    // The test emits Tick by hand instead of waiting five seconds, so the interval and the running
    // state are checked separately here.
    EXPECT_TRUE(timer->IsEnabled());

    // The five seconds pass.
    emit timer->Tick(timer, ui::EventArgs{});
    // The handler has to stop the timer itself. Reading it here still works because its deletion
    // waits for the event loop.
    EXPECT_FALSE(timer->IsEnabled());
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "textAdded"), Visibility::Collapsed);
    // An object given to deleteLater goes away when its DeferredDelete event is delivered. Sending
    // that event now lets the next line tell a deleted timer from one the page still owns.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(confirmationTimer(), nullptr) << "the page holds on to a finished timer";
}

TEST_F(TilePageTest, DecliningThePinChangesNothing)
{
    pin(false);
    EXPECT_FALSE(tileEntry().has_value());
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "textAdded"), Visibility::Collapsed);
    EXPECT_EQ(confirmationTimer(), nullptr);
}

TEST_F(TilePageTest, UnpinningAsksThenRemovesTheTile)
{
    pin(true);
    // Ends the confirmation at once, so the unpin button is showing when it is pressed.
    emit confirmationTimer()->Tick(confirmationTimer(), ui::EventArgs{});

    QTest::mouseClick(page->btnUnpin, Qt::LeftButton);
    // The first answer declines, which must leave both tile and button as they were. The same
    // button then has to bring up a second prompt.
    ASSERT_TRUE(testsupport::answerTilePrompt(false));
    QApplication::processEvents();
    EXPECT_TRUE(tileEntry().has_value());
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Visible);

    QTest::mouseClick(page->btnUnpin, Qt::LeftButton);
    ASSERT_TRUE(testsupport::answerTilePrompt(true));
    QApplication::processEvents();
    EXPECT_FALSE(tileEntry().has_value());
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Visible);
}

TEST_F(TilePageTest, UnpinningATileRemovedElsewhereAsksNothing)
{
    pin(true);
    emit confirmationTimer()->Tick(confirmationTimer(), ui::EventArgs{});
    // Removes the entry without telling the page, which therefore still shows its unpin button.
    notifications::tile_entry::remove(kId);
    QTest::mouseClick(page->btnUnpin, Qt::LeftButton);
    EXPECT_EQ(testsupport::tilePrompt(300), nullptr);
    // With no tile to remove the press ends early, so the buttons stay as they were and do not
    // switch back to pinning.
    EXPECT_EQ(visibilityOf(*page, "btnUnpin"), Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "btnPin"), Visibility::Collapsed);
}

TEST_F(TilePageTest, ARefreshShowsTheRememberedFolderOrTheNoFolderText)
{
    testsupport::run(page->UpdateLastDestinationTile());
    EXPECT_FALSE(tileEntry().has_value()) << "a refresh pins nothing";

    pin(true);
    const QString lastArchive = pagetest::text("strLastArchive");
    // No folder is remembered yet, so the second text is the "none yet" string behind the folder
    // sign.
    EXPECT_EQ(payloadTexts(QStringLiteral("TileWide")), (QStringList{lastArchive, "📁 " + pagetest::text("strNoneYet")}));

    QDir().mkpath(dir.file(QStringLiteral("Photos 2026")));
    page->previousDestinationFolder = storage::StorageFolder::fromPath(dir.file(QStringLiteral("Photos 2026")));
    // With a tile present the refresh rewrites the payloads and the comment together; checking one
    // of each shows that they do not drift apart.
    testsupport::run(page->UpdateLastDestinationTile());
    EXPECT_EQ(payloadTexts(QStringLiteral("TileMedium")), (QStringList{lastArchive, QStringLiteral("📁 Photos 2026")}));
    EXPECT_EQ(tileEntry()->value(QStringLiteral("Comment")), lastArchive + QStringLiteral(": 📁 Photos 2026"));
}

TEST_F(TilePageTest, TheElementRectangleIsInWindowCoordinates)
{
    const QRectF rect = velmor::MainPage::GetElementRect(page->btnPin);
    // mapTo adds up the offsets of the widgets between button and page, so the expected corner
    // holds however deeply the button is nested.
    EXPECT_EQ(rect.topLeft(), QPointF(page->btnPin->mapTo(page.get(), QPoint(0, 0))));
    EXPECT_EQ(rect.size(), QSizeF(page->btnPin->size()));
    // A null element gives an empty rectangle instead of being dereferenced.
    EXPECT_EQ(velmor::MainPage::GetElementRect(nullptr), QRectF());
}

TEST_F(TilePageTest, EveryPressIsCountedWhateverFollows)
{
    const QString queueFile = settings::appFolder(settings::AppFolder::Data) + QStringLiteral("/attribution/queue.json");
    // Opens the queue file anew on each call, so it sees what the running page has stored since
    // the last look.
    const auto names = [&] {
        QStringList seen;
        const services::attribution::AttributionQueue queue(queueFile);
        for (const auto& event : queue.events()) {
            seen << event.name;
        }
        return seen;
    };
    // The attribution client starts with the page; its first events mark it ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !names().isEmpty(); }, 10000));

    pin(false);
    QTest::mouseClick(page->btnUnpin, Qt::LeftButton);  // collapsed, no tile: nothing else happens
    pin(true);
    // A press counts before its outcome is known: the declined and the accepted pin make 2, and
    // the unpin press without a tile still makes 1.
    EXPECT_EQ(names().count(QStringLiteral("zip-pintostart")), 2);
    EXPECT_EQ(names().count(QStringLiteral("zip-unpinfromstart")), 1);
}

// ---- Launches from the tile ----------------------------------------------------------

TEST_F(TilePageTest, ALaunchFromTheTileOpensTheRememberedFolderOnceAndRefreshesTheTile)
{
    // Pinned before the folder is set, so the tile starts with the "none yet" text and "Downloads"
    // at the end can only come from the activation's refresh.
    pin(true);
    page->previousDestinationFolder = downloads;
    testsupport::run(page->handleTileActivation(QStringLiteral("lastfolder")));
    // Comparing the whole list also proves that the folder was opened once and not twice.
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(downloads->Path())});
    EXPECT_EQ(payloadTexts(QStringLiteral("TileWide")).value(1), QStringLiteral("📁 Downloads"));
}

TEST_F(TilePageTest, ALaunchFromTheTileWithoutARememberedFolderDoesNothing)
{
    pin(true);
    // The entry's full text is kept, so a changed value in any of its keys would show.
    const auto before = tileEntry()->toText();
    testsupport::run(page->handleTileActivation(QStringLiteral("lastfolder")));
    EXPECT_TRUE(launches.opened.empty());
    EXPECT_EQ(tileEntry()->toText(), before) << "the tile was refreshed";
}

TEST_F(TilePageTest, NavigatingWithTheTilesArgumentsOpensTheFolder)
{
    page->previousDestinationFolder = downloads;
    page->OnNavigatedTo(ui::NavigationEventArgs{QStringLiteral("lastfolder")});
    // OnNavigatedTo returns no task to wait for, so the launch may finish later and is polled for
    // up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launches.opened.empty(); }, 5000));
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(downloads->Path())});
}

class OtherArguments : public TilePageTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OtherArguments, DoNothing)
{
    pin(true);
    // With a tile and a remembered folder in place, the argument alone can hold the launch back.
    // The tile was pinned earlier with "none yet", so an unwanted refresh would change its text
    // too.
    page->previousDestinationFolder = downloads;
    const auto before = tileEntry()->toText();
    testsupport::run(page->handleTileActivation(QString::fromUtf8(GetParam())));
    page->OnNavigatedTo(ui::NavigationEventArgs{std::nullopt});
    // Gives a launch wrongly started by the navigation time to show up before the checks.
    QTest::qWait(50);
    EXPECT_TRUE(launches.opened.empty());
    EXPECT_EQ(tileEntry()->toText(), before);
}

// The match must be exact: these values would slip through a comparison that ignores case, trims
// spaces or looks at the beginning only.
INSTANTIATE_TEST_SUITE_P(Arguments, OtherArguments,
                         ::testing::Values("", "LastFolder", "LASTFOLDER", "lastfolder ", " lastfolder", "last folder",
                                           "lastfolder2", "11500"));

} // namespace
