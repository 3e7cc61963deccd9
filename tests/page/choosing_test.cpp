// Choosing the input: the archive filters, the order of picked volumes,
// cancelled picks and file activations, cold and during a run.

#include "road_fixture.h"

#include "platform/accesscache/future_access_list.h"
#include "tests/support/rar_builder.h"

using pagetest::click;
using pagetest::RoadFixture;
using testsupport::listFiles;
using testsupport::readAll;

namespace {

using Choosing = RoadFixture;

// Feeds the page its input by the two ways it accepts: the picker buttons, and a file activation
// placed in _fileEventArgs before NavigateToFilePage is called. Both end in stashedFiles, which
// the tests compare before and after cancelled picks, runs and further activations. This helper
// builds an activation from paths and keeps their order. Picker tests go through the file dialog,
// and those that run an operation then choose a destination and wait for the outcome panel.
std::shared_ptr<appmodel::FileActivatedEventArgs> activation(const QStringList& paths)
{
    std::vector<std::shared_ptr<storage::IStorageItem>> items;
    for (const QString& path : paths) {
        items.push_back(storage::StorageFile::fromPath(path));
    }
    return std::make_shared<appmodel::FileActivatedEventArgs>(std::move(items));
}

TEST_F(Choosing, TheArchivePickerOffersArchivesAndNumberedVolumesWhateverTheCaseAndNothingElse)
{
    const QStringList offered = {"a.zip", "b.gz", "c.bz2", "d.7z.001", "e.000", "f.049", "PHOTOS.ZIP",
                                 "g.gzip", "h.rar", "i.tar", "j.7z", "k.bz", "Mixed.Rar"};
    // The near misses: .050 lies one past the last numbered volume, .zipx merely starts like .zip,
    // and .1 lacks the three digits.
    const QStringList hidden = {"l.050", "m.xz", "n.txt", "o.zipx", "p.1"};
    for (const QString& name : offered + hidden) {
        // Empty files are enough, because the filter goes by name. The temporary QFile closes at
        // the end of the statement.
        QFile(downloadsDir + '/' + name).open(QIODevice::WriteOnly);
    }
    // Eight named types (.gz, .gzip, .zip, .bz, .bz2, .rar, .tar, .7z) plus the fifty volume
    // endings .000 to .049 make 58.
    EXPECT_EQ(velmor::MainPage::archiveFileTypes().size(), 58);
    EXPECT_EQ(velmor::MainPage::archiveFileTypes().first(), ".gz");
    EXPECT_EQ(velmor::MainPage::archiveFileTypes().last(), ".049");

    click(page->btnUnpack);
    QFileDialog* dialog = testsupport::waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), pagetest::text("String12\\Content"));
    QStringList expected = offered;
    // The comparison depends on order, and this sort is case-sensitive: "Mixed.Rar" and
    // "PHOTOS.ZIP" come before "a.zip".
    expected.sort();
    EXPECT_EQ(testsupport::namesShown(dialog, static_cast<int>(offered.size())), expected);
    testsupport::cancelFileDialog();
    // The page learns of the cancelled dialog through the event loop, so it gets a moment before
    // the checks.
    QTest::qWait(50);
    EXPECT_TRUE(shows("gridControls1"));
    EXPECT_FALSE(shows("gridDestination"));
    EXPECT_EQ(page->stashedFiles, nullptr);
}

TEST_F(Choosing, ACancelledPickKeepsTheEarlierChoice)
{
    zipOf(QStringLiteral("kept.zip"), {{"k.txt", "k"}});
    choose(page->btnUnpack, {QStringLiteral("kept.zip")});
    // Keeps the pointer, so the comparison below asks for the very same list and not just an equal
    // one.
    const auto earlier = page->stashedFiles;
    click(page->btnBack);
    click(page->btnPack);
    testsupport::cancelFileDialog();
    click(page->btnConvert);
    testsupport::cancelFileDialog();
    QTest::qWait(50);
    EXPECT_EQ(page->stashedFiles, earlier);
    EXPECT_EQ(page->stashedFolder, nullptr);
    // Pack and Convert were clicked since, yet the action is still Unpack: a button changes it
    // only once its pick yields something.
    EXPECT_EQ(page->_actionType, velmor::MainPage::actionUnpack);
    EXPECT_TRUE(shows("gridControls1"));
}

TEST_F(Choosing, VolumesPickedInAnOrderReachTheEngineInThatOrder)
{
    testsupport::RarBuildEntry entry = testsupport::storedEntry("story.txt", QByteArray(3000, 's'));
    // Cuts at 1000 and 2000 split the 3000 bytes into three equal parts, one for each volume.
    entry.splitAt = {1000, 2000};
    const std::vector<QByteArray> volumes = testsupport::buildRarVolumes({entry});
    ASSERT_EQ(volumes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        QFile file(downloadsDir + QStringLiteral("/set.part%1.rar").arg(i + 1));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(volumes[static_cast<std::size_t>(i)]);
    }

    choose(page->btnUnpack, {"set.part1.rar", "set.part2.rar", "set.part3.rar"});
    pickDestination(out());
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    // The output folder takes the first volume's name without its last extension: "set.part1.rar"
    // gives "set.part1".
    EXPECT_EQ(readAll(out("set.part1/story.txt")), QByteArray(3000, 's'));

    // Out of order: the set is opened as given, named after the first, and fails.
    click(page->btnCancel);
    choose(page->btnUnpack, {"set.part2.rar", "set.part1.rar", "set.part3.rar"});
    ASSERT_EQ(page->stashedFiles->size(), 3u);
    EXPECT_EQ(page->stashedFiles->at(0)->Name(), "set.part2.rar");
    EXPECT_EQ(page->stashedFiles->at(1)->Name(), "set.part1.rar");
    // The folder picked in the first run is now the remembered one, so no dialog is needed.
    click(page->btnDefaultDestination);
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsFail"));
    // A second set named after part 1 would have landed in this numbered folder, as "set.part1" is
    // taken already.
    EXPECT_FALSE(QFileInfo::exists(out("set.part1 (2)")));
}

TEST_F(Choosing, AColdFileActivationWaitsForTheRestoreAndOffersTheRememberedFolder)
{
    // A remembered folder from an earlier run.
    const QString token = accesscache::StorageApplicationPermissions::FutureAccessList().Add(
        storage::StorageFolder::fromPath(out()), QStringLiteral("Out"));
    // The token must be stored before the page below is constructed, because that page's restore
    // looks it up.
    settings::ApplicationData::Current().LocalSettings().Values().Insert(QStringLiteral("faltoken"), token);
    const QString archive = zipOf(QStringLiteral("opened.zip"), {{"o.txt", "o"}});

    // A page of its own is needed: the fixture's page was constructed before the token existed.
    auto cold = std::make_unique<velmor::MainPage>();
    cold->_fileEventArgs = activation({archive});
    cold->NavigateToFilePage();
    // Checked before the event loop runs again, so the list must be filled by the call itself. The
    // destination panel may come later, once the restore is done.
    ASSERT_EQ(cold->stashedFiles->size(), 1u) << "the files are stored at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return cold->gridDestination->Visibility() == ui::Visibility::Visible; }, 5000));
    EXPECT_TRUE(cold->btnDefaultDestination->IsEnabled());
    EXPECT_EQ(cold->textDefaultDestination->Text(), "Out");
    EXPECT_EQ(cold->_actionType, velmor::MainPage::actionUnpack);
}

TEST_F(Choosing, ActivationsWithNoItemsChangeNothingAndNonFilesBecomeEmptyEntries)
{
    // An activation without items must not even leave an empty list behind: stashedFiles stays
    // null.
    page->_fileEventArgs = std::make_shared<appmodel::FileActivatedEventArgs>(std::vector<std::shared_ptr<storage::IStorageItem>>{});
    page->NavigateToFilePage();
    QTest::qWait(20);
    EXPECT_EQ(page->stashedFiles, nullptr);
    EXPECT_TRUE(shows("gridControls1"));

    const QString archive = zipOf(QStringLiteral("real.zip"), {{"r.txt", "r"}});
    page->_fileEventArgs = std::make_shared<appmodel::FileActivatedEventArgs>(std::vector<std::shared_ptr<storage::IStorageItem>>{
        storage::StorageFolder::fromPath(downloadsDir), storage::StorageFile::fromPath(archive)});
    page->NavigateToFilePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("gridDestination"); }, 5000));
    ASSERT_EQ(page->stashedFiles->size(), 2u);
    // The folder keeps its place as a null entry, so code that walks stashedFiles has to expect
    // null.
    EXPECT_EQ(page->stashedFiles->at(0), nullptr);
    pickDestination(out());
    waitForOutcome();
    // The empty first entry cannot be opened: the result is false, the ZIP is unpacked all the same.
    EXPECT_TRUE(shows("gridResultsFail"));
    EXPECT_EQ(readAll(out("real/r.txt")), "r");
}

TEST_F(Choosing, AFileActivationDuringARunShowsTheDestinationBesideItAndTheRunKeepsItsList)
{
    std::vector<std::pair<QString, QByteArray>> many;
    // Many tiny entries keep the unpack busy long enough for the activation to arrive in the
    // middle of it.
    for (int i = 0; i < 1500; ++i) {
        many.emplace_back(QStringLiteral("f%1.txt").arg(i), "x");
    }
    zipOf(QStringLiteral("long.zip"), many);
    const QString second = zipOf(QStringLiteral("second.zip"), {{"s.txt", "s"}});
    choose(page->btnUnpack, {QStringLiteral("long.zip")});
    // Keeps hold of the list the run was started with, to show below that the activation brings a
    // new list and leaves this one unchanged.
    const auto firstList = page->stashedFiles;
    pickDestination(out());
    // Five rows prove that the engine is at work before the activation comes in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->resultsItem->Items()->Size() >= 5; }, 10000));
    const auto firstEngine = page->currentPacker;

    page->_fileEventArgs = activation({second});
    page->NavigateToFilePage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows("gridDestination"); }, 5000));
    EXPECT_TRUE(shows("gridResults")) << "the running operation stays on screen";
    EXPECT_NE(page->stashedFiles, firstList);
    ASSERT_EQ(firstList->size(), 1u);
    EXPECT_EQ(firstList->at(0)->Name(), "long.zip");

    // Back there cancels the running engine; its outcome then replaces the welcome panel.
    click(page->btnBack);
    // Checked on the engine saved earlier, so the flag is known to be on the one that was running.
    EXPECT_TRUE(firstEngine->cancelOn);
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsFail"));
    EXPECT_EQ(page->textResultsFail->Text(), pagetest::text("strCanceled"));
}

} // namespace
