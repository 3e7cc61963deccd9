// The page's operations driven through its buttons and dialogs: outcomes,
// the password road, cancel and back.

#include "road_fixture.h"

#include <QSignalSpy>

using pagetest::click;
using pagetest::RoadFixture;
using pagetest::text;
using testsupport::listFiles;
using testsupport::readAll;

namespace {

using Operations = RoadFixture;

// Works the page as a user would: choose the input, pick or accept a destination, wait for the
// outcome, then compare panels, result rows and the files on disk. One page serves all the runs
// within a test, so a folder picked in the first is the default for the next. The button btnCancel
// has two roles: during a run it sets cancelOn on currentPacker, and after the outcome it leads
// back to the welcome panel. Whether an engine heeds that flag depends on the operation, which the
// cancel tests show.
TEST_F(Operations, UnpackIntoAPickedFolderSucceedsWithRowsAndTheFolderNamed)
{
    zipOf(QStringLiteral("photos.zip"), {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    choose(page->btnUnpack, {QStringLiteral("photos.zip")});
    pickDestination(out());
    waitForOutcome();

    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_FALSE(shows("gridProgress"));
    EXPECT_EQ(page->textResultsSuccess->Text(), text("strOpenFolder") + " photos");
    EXPECT_EQ(page->textblockCancel->Text(), text("strBack"));
    EXPECT_EQ(listFiles(out()), (QStringList{"photos/a.txt", "photos/sub/b.txt"}));
    EXPECT_EQ(readAll(out("photos/sub/b.txt")), "beta");
    // Sorted so that the check does not depend on the order of extraction. Rows carry the bare
    // file name: "sub/b.txt" is listed as "b.txt".
    QStringList rows = rowNames();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"a.txt", "b.txt"}));

    click(page->btnCancel);  // now captioned Back
    EXPECT_TRUE(shows("gridControls1"));
    EXPECT_TRUE(shows("buttonResults"));
}

TEST_F(Operations, AFileThatIsNoArchiveEndsInTheErrorTextAndTheNextRunClearsTheRows)
{
    zipOf(QStringLiteral("first.zip"), {{"one.txt", "1"}});
    QFile(downloadsDir + "/notes.txt").open(QIODevice::WriteOnly);
    choose(page->btnUnpack, {QStringLiteral("first.zip")});
    pickDestination(out());
    waitForOutcome();
    // Makes sure there is a row to clear; otherwise the empty list at the end would prove nothing.
    ASSERT_EQ(rowNames(), QStringList{"one.txt"});
    click(page->btnCancel);

    // Opening the text file with the app hands it over for unpacking.
    page->_fileEventArgs = std::make_shared<appmodel::FileActivatedEventArgs>(
        std::vector<std::shared_ptr<storage::IStorageItem>>{storage::StorageFile::fromPath(downloadsDir + "/notes.txt")});
    page->NavigateToFilePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("gridDestination"); }, 5000));
    click(page->btnDefaultDestination);
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsFail"));
    EXPECT_EQ(page->textResultsFail->Text(), text("strErrorEncountered"));
    EXPECT_TRUE(rowNames().isEmpty());
}

TEST_F(Operations, PackFilesAndPackFolderEachWriteOneZip)
{
    testsupport::TempDir source;
    source.write("album/x.jpg", "x-bytes");
    source.write("album/deeper/y.jpg", "y-bytes");
    QFile(downloadsDir + "/one.txt").open(QIODevice::WriteOnly);
    QFile(downloadsDir + "/two.txt").open(QIODevice::WriteOnly);

    // Loose files have no common name to take, so their archive is called "Archive.zip"; the
    // folder below gives its own name to "album.zip".
    choose(page->btnPack, {QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    pickDestination(out());
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_TRUE(QFileInfo::exists(out("Archive.zip")));
    click(page->btnCancel);

    choose(page->btnConvert, {source.file("album")});
    // A folder to pack is held in stashedFolder, apart from the list of chosen files.
    EXPECT_EQ(page->stashedFolder->Name(), "album");
    click(page->btnDefaultDestination);  // the folder picked a moment ago
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    // The separate unzip tool reads the result, with -Z1 printing one entry name per line, so the
    // archive is not judged by the engine that wrote it.
    const QByteArray listing = testsupport::mustRun("unzip", {"-Z1", out("album.zip")});
    EXPECT_TRUE(listing.contains("deeper/y.jpg")) << listing.toStdString();
}

TEST_F(Operations, ThePasswordRoadAsksRetriesRefusesAWrongOneAndKeepsTheRightOne)
{
    zipOf(QStringLiteral("locked.zip"), {{"secret.txt", "the content"}}, QStringLiteral("opensesame"));
    // Locked with the same password as the first archive, so the password kept after a success can
    // be tried on it.
    zipOf(QStringLiteral("locked2.zip"), {{"other.txt", "more"}}, QStringLiteral("opensesame"));

    choose(page->btnUnpack, {QStringLiteral("locked.zip")});
    pickDestination(out());
    waitForOutcome();
    ASSERT_TRUE(shows("gridPassword"));
    EXPECT_FALSE(shows("gridResults"));
    EXPECT_TRUE(page->textPassword->Password().isEmpty());
    // The password is asked for before anything is written to the destination.
    EXPECT_TRUE(listFiles(out()).isEmpty());

    // An empty box hands no password: the prompt comes back.
    click(page->btnPassword);
    waitForOutcome();
    ASSERT_TRUE(shows("gridPassword"));

    // A wrong one, with Enter: the error text and an empty box.
    page->textPassword->setFocus();
    QTest::keyClicks(page->textPassword, "wrong");
    QTest::keyClick(page->textPassword, Qt::Key_Return);
    waitForOutcome();
    // Unlike an empty box, a wrong password ends the run as a failure and does not bring the
    // prompt back.
    ASSERT_TRUE(shows("gridResultsFail"));
    EXPECT_EQ(page->textResultsFail->Text(), text("strErrorEncountered"));
    // The rejected password is dropped, which is why the next run asks again instead of trying it
    // once more.
    EXPECT_TRUE(page->textPassword->Password().isEmpty());

    // Again from the start: asked again, then the right password.
    click(page->btnCancel);
    choose(page->btnUnpack, {QStringLiteral("locked.zip")});
    click(page->btnDefaultDestination);
    waitForOutcome();
    ASSERT_TRUE(shows("gridPassword"));
    QTest::keyClicks(page->textPassword, "opensesame");
    click(page->btnPassword);
    waitForOutcome();
    ASSERT_TRUE(shows("gridResultsSuccess"));
    // The wrong password's attempt left its folder behind; nothing is rolled back.
    EXPECT_EQ(readAll(out("locked (2)/secret.txt")), "the content");
    // After a success the box keeps its text, and the next run takes the password from there.
    EXPECT_EQ(page->textPassword->Password(), "opensesame");

    // The kept password opens the next archive without asking.
    click(page->btnCancel);
    choose(page->btnUnpack, {QStringLiteral("locked2.zip")});
    click(page->btnDefaultDestination);
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_EQ(readAll(out("locked2/other.txt")), "more");
}

TEST_F(Operations, LeavingThePasswordPanelSetsNoCancelFlag)
{
    zipOf(QStringLiteral("locked.zip"), {{"secret.txt", "x"}}, QStringLiteral("pw"));
    choose(page->btnUnpack, {QStringLiteral("locked.zip")});
    pickDestination(out());
    waitForOutcome();
    ASSERT_TRUE(shows("gridPassword"));
    click(page->btnPasswordCancel);
    EXPECT_TRUE(shows("gridControls1"));
    // The run ended when it asked for the password, so there is nothing to stop. Back on the
    // destination panel differs: it does set the flag on the last engine.
    EXPECT_FALSE(page->currentPacker->cancelOn);
}

// The engine waits a moment before every entry: the progress repaints, and a
// cancel stops it before the next entry.
TEST_F(Operations, CancelDuringAnUnpackStopsItWithTheCanceledTextAfterTheProgressRepainted)
{
    std::vector<std::pair<QString, QByteArray>> many;
    for (int i = 0; i < 3000; ++i) {
        many.emplace_back(QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
    }
    zipOf(QStringLiteral("many.zip"), many);
    choose(page->btnUnpack, {QStringLiteral("many.zip")});

    int paints = 0;
    // Watches the progress bar's events from outside. The filter returns false, so each event
    // still reaches the bar and it paints as usual.
    struct PaintCounter : QObject {
        int& count;
        explicit PaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a paint event and 0 for any other.
            count += e->type() == QEvent::Paint;
            return false;
        }
    } counter(paints);
    page->progressBar->installEventFilter(&counter);

    pickDestination(out());
    // Twenty rows out of 3000 show that the unpack is under way with most of its entries still to
    // come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->resultsItem->Items()->Size() >= 20; }, 10000));
    EXPECT_TRUE(shows("gridProgress"));
    EXPECT_EQ(page->textblockCancel->Text(), text("String20\\Content"));
    click(page->btnCancel);
    EXPECT_TRUE(shows("gridProgress")) << "cancel does not leave the running view by itself";
    waitForOutcome();
    // The counter is a local object, so it is taken off the bar once the run is over.
    page->progressBar->removeEventFilter(&counter);

    EXPECT_TRUE(shows("gridResultsFail"));
    EXPECT_EQ(page->textResultsFail->Text(), text("strCanceled"));
    // Files written before the cancel may remain, so the test only asks for fewer than all 3000.
    EXPECT_LT(listFiles(out()).size(), 3000);
    // One paint could come from the panel merely being shown; a second means that the bar was
    // drawn again.
    EXPECT_GT(paints, 1) << "the progress bar was never repainted while the unpack ran";
}

// Folder packing never looks at the flag: a cancel while it runs changes nothing.
TEST_F(Operations, CancelDuringAFolderPackLetsItSucceed)
{
    testsupport::TempDir source;
    for (int i = 0; i < 20; ++i) {
        source.write(QStringLiteral("tree/f%1.txt").arg(i), "data");
    }
    choose(page->btnConvert, {source.file("tree")});
    // The user's click lands while the engine is still at work: when it
    // reports its result row, before the outcome is shown.
    bool cancelled = false;
    // The page serves as the context object, so the connection ends with it. The lambda refers to
    // the local flag, which outlives the run because the test waits for the outcome.
    QObject::connect(page->resultsItem->Items().get(), &ui::CollectionNotifier::inserted, page.get(), [&] {
        // Clicks once only, and only while the progress panel is up: after the outcome the same
        // button would mean Back.
        if (!cancelled && shows("gridProgress")) {
            cancelled = true;
            page->btnCancel->click();
        }
    });
    pickDestination(out());
    waitForOutcome();
    // Without this the test would also pass if the click had never happened.
    EXPECT_TRUE(cancelled);
    // The flag did reach the engine, and the pack still succeeds with its ZIP written.
    EXPECT_TRUE(page->currentPacker->cancelOn);
    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_TRUE(QFileInfo::exists(out("tree.zip")));
}

TEST_F(Operations, BackFromTheDestinationPanelShowsWelcomeAndCancelsTheLastEngine)
{
    zipOf(QStringLiteral("a.zip"), {{"a.txt", "a"}});
    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    // No engine exists yet, so Back has to work without one to cancel.
    click(page->btnBack);  // before any operation: only the welcome panel
    EXPECT_TRUE(shows("gridControls1"));
    EXPECT_FALSE(shows("gridDestination"));

    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    pickDestination(out());
    waitForOutcome();
    click(page->btnCancel);
    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    click(page->btnBack);
    // The last engine finished its run long before, yet Back still sets its flag; a set cancelOn
    // therefore does not mean that a run was interrupted.
    EXPECT_TRUE(page->currentPacker->cancelOn);
    EXPECT_TRUE(shows("gridControls1"));
}

} // namespace
