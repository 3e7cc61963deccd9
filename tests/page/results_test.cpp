// What the user does with the results: the results folder, a row's file, a
// row's folder, dragging rows out, and the completion toast.

#include "page_fixture.h"

#include "platform/notifications/xml_document.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/launch_recorder.h"
#include "tests/support/private_bus.h"

#include <QTest>

namespace {

using testsupport::LaunchRecorder;

// Drives a shown page through what follows an operation: completion toasts, opening the results
// folder, acting on a row and dragging rows out. The tests fill page->resultsItem, usually call
// updateResultsReady, then click or invoke a notification's default action. Effects outside the
// page are read back from launches and desktop. Since these can arrive late, tests wait for a
// count before reading, and keep the event loop running a little longer where nothing more may
// come. The bus environment is registered during static initialization, before the tests run, and
// googletest owns the object.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::PrivateBusEnvironment);

class ResultsTest : public pagetest::PageFixture {
protected:
    void SetUp() override
    {
        // The base goes first because it creates the page and the downloads folder. A failed
        // ASSERT below makes googletest skip the test body, so no test runs without its fake
        // services.
        PageFixture::SetUp();
        ASSERT_TRUE(desktop.serveNotifications());
        ASSERT_TRUE(desktop.serveFileManager());
    }

    std::shared_ptr<storage::StorageFolder> folder(const QString& name)
    {
        QDir().mkpath(dir.file(name));
        return storage::StorageFolder::fromPath(dir.file(name));
    }
    // Runs the event loop until at least count launches are recorded, and returns false after 10
    // seconds. Extra launches also satisfy it, so a test that needs an exact number compares the
    // list afterwards.
    bool waitForOpened(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return launches.opened.size() >= count; }, 10000);
    }
    bool waitForNotifications(std::size_t count) const
    {
        return QTest::qWaitFor([&] { return desktop.notifications.calls.size() >= count; }, 10000);
    }

    // Both recorders are constructed with the fixture, before SetUp builds the page, so they are
    // in place for whatever the page does from its start.
    LaunchRecorder launches;
    testsupport::FakeDesktop desktop;
};

// ---- The completion toast ---------------------------------------------------

TEST_F(ResultsTest, TheToastPayloadIsTheSevenPiecesInOrder)
{
    const QString payload = velmor::MainPage::successToastPayload();
    EXPECT_EQ(payload, "<toast><visual><binding template=\"ToastGeneric\"><text>" + pagetest::text("strSuccess") +
                           "</text><text>Zip Velmor " + pagetest::text("strHasFinished") +
                           "</text><image placement=\"AppLogoOverride\" src=\"ms-appx:///Assets/Square44x44Logo.png\"/>"
                           "</binding></visual></toast>");
    // The comparison above splices the same localized text into both sides, so it would still
    // match if that text broke the markup. Parsing shows that the payload is well-formed.
    notifications::XmlDocument document;
    EXPECT_NO_THROW(document.LoadXml(payload));
}

TEST_F(ResultsTest, ASuccessShowsOneNotificationAndAFailureNone)
{
    // The failure is reported first, so a notification it caused would add to the count checked
    // below.
    page->updateResultsFailed(QStringLiteral("broken"));
    page->updateResultsReady(downloads);
    ASSERT_TRUE(waitForNotifications(1));
    // The wait above ends at the first notification. These 100 ms give a second one time to arrive
    // before the exact count is checked.
    QTest::qWait(100);
    ASSERT_EQ(desktop.notifications.calls.size(), 1u);
    const testsupport::NotifyCall& call = desktop.notifications.calls[0];
    EXPECT_EQ(call.summary, pagetest::text("strSuccess"));
    EXPECT_EQ(call.body, "Zip Velmor " + pagetest::text("strHasFinished"));
    // The payload names the icon by an ms-appx address, but the notification must carry the path
    // of a real file whose bytes equal the embedded resource.
    EXPECT_TRUE(QFileInfo(call.appIcon).isFile()) << call.appIcon.toStdString();
    EXPECT_EQ(testsupport::readAll(call.appIcon), testsupport::readAll(QStringLiteral(":/Assets/Square44x44Logo.png")));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.velmor.Velmor"));
    EXPECT_TRUE(call.actions.contains(QStringLiteral("default")));
}

TEST_F(ResultsTest, AnOldToastOpensTheLatestResultsFolder)
{
    page->resultsItem->setStorageFolder(folder(QStringLiteral("first")));
    page->updateResultsReady(page->resultsItem->storageFolder());
    ASSERT_TRUE(waitForNotifications(1));
    const auto latest = folder(QStringLiteral("second"));
    page->resultsItem->setStorageFolder(latest);
    page->updateResultsReady(latest);
    ASSERT_TRUE(waitForNotifications(2));
    QTest::qWait(50);

    // The first toast is activated after the results folder has moved on to "second". Expecting
    // the second path shows that the folder is looked up on activation, not stored when the toast
    // is shown.
    desktop.notifications.invokeDefault(desktop.notifications.calls[0].id);
    ASSERT_TRUE(waitForOpened(1));
    QTest::qWait(100);
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(latest->Path())});
}

TEST_F(ResultsTest, AToastActivatedAfterThePageIsGoneOpensNothing)
{
    page->resultsItem->setStorageFolder(downloads);
    page->updateResultsReady(downloads);
    ASSERT_TRUE(waitForNotifications(1));
    QTest::qWait(50);
    // The notification outlives the page here, so its action arrives when there is no page left to
    // handle it. It must neither crash nor open a folder.
    page.reset();
    desktop.notifications.invokeDefault(desktop.notifications.calls[0].id);
    QTest::qWait(200);
    EXPECT_TRUE(launches.opened.empty());
}

// ---- The results folder, a row's file, a row's folder ---------------------------

TEST_F(ResultsTest, TheResultsFolderButtonOpensTheFolderOfThisMoment)
{
    // A new page has no results folder yet. The later comparison expects exactly one launch in
    // total, so it would also catch a late one from this click.
    page->btnResultsFolder->click();
    QTest::qWait(50);
    EXPECT_TRUE(launches.opened.empty()) << "no results folder, nothing to open";

    page->resultsItem->setStorageFolder(downloads);
    page->btnResultsFolder->click();
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(downloads->Path())});
}

TEST_F(ResultsTest, RowActionsActOnTheirOwnRowWhateverIsSelected)
{
    const auto other = folder(QStringLiteral("elsewhere"));
    // The results folder differs from the rows' parent, and row 0 is selected while rows 1 and 2
    // are used. An action that took its target from the selection or the results folder would give
    // a different path.
    page->resultsItem->setStorageFolder(other);
    std::vector<Compress::fileItemPtr> rows;
    for (const char* name : {"a.txt", "b c.txt", "d.txt"}) {
        rows.push_back(addRow(QLatin1String(name), 10));
    }
    page->updateResultsReady(other);
    // Lets the list process pending events before the row containers are fetched by index.
    QApplication::processEvents();
    page->listviewResults->setSelectedIndexes({0});

    auto* grid = qobject_cast<ui::Grid*>(page->listviewResults->ContainerFromIndex(1));
    ASSERT_NE(grid, nullptr);
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, grid->height() / 2));
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(rows[1]->storageFile()->Path())});

    auto* button = page->listviewResults->ContainerFromIndex(2)->findChild<ui::Button*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.fileManager.shownItems.empty(); }, 10000));
    // The file manager receives the file's own encoded URL rather than its folder's, in a list of
    // one.
    EXPECT_EQ(desktop.fileManager.shownItems[0],
              QStringList{QUrl::fromLocalFile(rows[2]->storageFile()->Path()).toString(QUrl::FullyEncoded)});
    QTest::qWait(50);
    EXPECT_EQ(launches.opened.size(), 1u) << "the file manager showed the folder; nothing else opens";
}

TEST_F(ResultsTest, ARowWithoutAFileDoesNothing)
{
    // The row knows its parent folder but has no storage file, so neither the double click nor the
    // button may fall back to opening the parent.
    auto row = std::make_shared<Compress::fileItem>();
    row->parent = downloads;
    page->resultsItem->Items()->Append(row);
    page->updateResultsReady(downloads);
    QApplication::processEvents();
    auto* grid = qobject_cast<ui::Grid*>(page->listviewResults->ContainerFromIndex(0));
    ASSERT_NE(grid, nullptr);
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, grid->height() / 2));
    grid->findChild<ui::Button*>()->click();
    QTest::qWait(100);
    EXPECT_TRUE(launches.opened.empty());
    EXPECT_TRUE(desktop.fileManager.shownItems.empty());
}

TEST_F(ResultsTest, WithoutAFileManagerTheRowsFolderOpens)
{
    // SetUp has already offered the file manager, so it is taken away here. The button must then
    // open the row's folder through the ordinary opener.
    desktop.withdrawFileManager();
    const auto row = addRow(QStringLiteral("a.txt"), 1);
    page->updateResultsReady(downloads);
    QApplication::processEvents();
    page->listviewResults->ContainerFromIndex(0)->findChild<ui::Button*>()->click();
    ASSERT_TRUE(waitForOpened(1));
    EXPECT_EQ(launches.opened, std::vector<QString>{LaunchRecorder::openerOf(downloads->Path())});
}

// ---- Dragging rows out ----------------------------------------------------------

TEST_F(ResultsTest, DraggingThreeRowsOffersExactlyTheirFilesToCopy)
{
    std::vector<Compress::fileItemPtr> rows;
    for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt"}) {
        rows.push_back(addRow(QLatin1String(name), 1));
    }
    // The indices are out of order and leave out row 2, so the package must hold four, one, two,
    // without three.txt and without sorting.
    const auto package = page->listviewResults->prepareDrag({3, 0, 1});
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->RequestedOperation(), ui::DataPackageOperation::Copy);
    // In the order of the drag's items.
    std::vector<std::shared_ptr<storage::IStorageItem>> expected{rows[3]->storageFile(), rows[0]->storageFile(),
                                                                 rows[1]->storageFile()};
    // Shared pointers compare by identity, so the package must hold the very objects the rows
    // hold, not new ones for the same paths.
    EXPECT_EQ(package->storageItems(), expected);
}

} // namespace
