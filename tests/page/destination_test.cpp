// The destination folder and its memory: picking, the remembered folder,
// the restore at the next start, and failures that must leave the page usable.

#include "road_fixture.h"

#include "platform/accesscache/future_access_list.h"
#include "platform/settings/app_folders.h"
#include "tests/support/run_coro.h"

#include <unistd.h>

using pagetest::click;
using pagetest::RoadFixture;
using testsupport::readAll;

namespace {


// Follows a picked folder through the places that remember it: the page's
// previousDestinationFolder, a token in the local settings, and the access list entry which that
// token names. A new page's restore goes the other way, from token to entry to folder. The tests
// check these places separately, then make the list or the settings refuse a write and expect the
// panel to stay usable. Warnings gathers the log for those refusals, and the Destination fixture
// holds the steps that the tests share.
accesscache::FutureAccessList& accessList()
{
    return accesscache::StorageApplicationPermissions::FutureAccessList();
}

// Collects the warnings logged while it lives.
struct Warnings {
    // While an object lives, its handler replaces the earlier one completely: warnings are
    // collected, other messages are discarded, and nothing is passed on.
    Warnings() { previous = qInstallMessageHandler(&Warnings::handle); }
    ~Warnings() { qInstallMessageHandler(previous); }
    // Static because Qt takes a plain function pointer, which cannot carry an object; the
    // collected lines are static for the same reason.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg) {
            collected() << message;
        }
    }
    // The list belongs to the process and not to one object, so it can still be read after a
    // Warnings is gone.
    static QStringList& collected()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous = nullptr;
};

class Destination : public RoadFixture {
protected:
    // Unpacks a small ZIP into Out, picked in the destination dialog.
    void unpackIntoPickedFolder()
    {
        zipOf(QStringLiteral("a.zip"), {{"a.txt", "a"}});
        choose(page->btnUnpack, {QStringLiteral("a.zip")});
        pickDestination(out());
        waitForOutcome();
    }

    // Picks Out for a.zip while something refuses to remember it: the panel
    // stays usable, nothing starts, and the log says what failed.
    void expectPickRefused(const char* logged)
    {
        // The archive must already exist: callers make it with zipOf or by an earlier
        // unpackIntoPickedFolder.
        choose(page->btnUnpack, {QStringLiteral("a.zip")});
        // Created after the files are chosen and before the folder is picked, so the handler is in
        // place when the refusal is logged.
        Warnings warnings;
        pickDestination(out());
        // A refused pick leads to no outcome that could be waited for, so a fixed pause stands in
        // for it.
        QTest::qWait(100);
        EXPECT_TRUE(shows("gridDestination"));
        EXPECT_FALSE(shows("gridResults"));
        EXPECT_TRUE(Warnings::collected().join('\n').contains(QLatin1String(logged)))
            << Warnings::collected().join('\n').toStdString();
    }
};

TEST_F(Destination, APickedFolderIsRememberedAndTheNextStartOffersIt)
{
    EXPECT_FALSE(storedToken().has_value());
    zipOf(QStringLiteral("a.zip"), {{"a.txt", "a"}});
    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    EXPECT_FALSE(page->btnDefaultDestination->IsEnabled()) << "first start: nothing remembered";

    click(page->btnDestination);
    QFileDialog* dialog = testsupport::waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), pagetest::text("strUnpackHere"));
    // Canonical paths are compared because the same folder can be spelled differently, for example
    // through a symbolic link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).canonicalPath());
    testsupport::answerFileDialog({out()});
    waitForOutcome();
    ASSERT_TRUE(storedToken().has_value());
    EXPECT_EQ(page->previousDestinationFolder->Path(), out());

    // This second page plays the next start: it shares the stored state with the first but none of
    // its fields.
    auto next = std::make_unique<velmor::MainPage>();
    // The restore is asynchronous; the two fields below may be read only after it has finished.
    testsupport::run(next->restoreFinished());
    ASSERT_NE(next->previousDestinationFolder, nullptr);
    EXPECT_EQ(next->previousDestinationFolder->Path(), out());
    EXPECT_EQ(next->falToken, storedToken());
}

TEST_F(Destination, ThePackCaptionAndACancelledPickLeaveThePanelAsItWas)
{
    QFile(downloadsDir + "/one.txt").open(QIODevice::WriteOnly);
    choose(page->btnPack, {QStringLiteral("one.txt")});
    click(page->btnDestination);
    QFileDialog* dialog = testsupport::waitForFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), pagetest::text("strPackHere"));
    testsupport::cancelFileDialog();
    QTest::qWait(50);
    EXPECT_TRUE(shows("gridDestination"));
    EXPECT_FALSE(shows("gridResults"));
    EXPECT_EQ(page->destinationFolder, nullptr);
    // The files were picked successfully before the destination was cancelled, so the action stays
    // Pack.
    EXPECT_EQ(page->_actionType, velmor::MainPage::actionPack);
    EXPECT_FALSE(storedToken().has_value());
    EXPECT_EQ(accessList().size(), 0u);
}

// The access list does not merge equal folders: two picks of Out give two tokens. The setting
// holds the newer one, while the older entry stays valid in the list.
TEST_F(Destination, PickingTheSameFolderTwiceAddsTwoEntriesAndKeepsTheSecondToken)
{
    unpackIntoPickedFolder();
    const auto first = storedToken();
    click(page->btnCancel);
    unpackIntoPickedFolder();
    const auto second = storedToken();
    // Both optionals must hold a value before they are dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(accessList().size(), 2u);
    EXPECT_TRUE(accessList().ContainsItem(*first));
    // The first run already made "a", so the second unpacks into "a (2)".
    EXPECT_TRUE(QFileInfo::exists(out("a (2)/a.txt")));
}

TEST_F(Destination, TheRememberedFolderWritesNoSettingAndNoListEntry)
{
    unpackIntoPickedFolder();
    const auto token = storedToken();
    // The whole file is kept as raw bytes, so a change to any setting would show, not only one to
    // the token.
    const QByteArray settingsBefore = readAll(settings::ApplicationData::Current().LocalSettings().Values().filePath());
    click(page->btnCancel);
    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    EXPECT_EQ(page->textDefaultDestination->Text(), "Out");
    click(page->btnDefaultDestination);
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_EQ(storedToken(), token);
    EXPECT_EQ(accessList().size(), 1u);
    EXPECT_EQ(readAll(settings::ApplicationData::Current().LocalSettings().Values().filePath()), settingsBefore);
}

TEST_F(Destination, ARememberedFolderDeletedBetweenRunsIsOfferedNoMoreAndTheTokenStays)
{
    unpackIntoPickedFolder();
    const auto token = storedToken();
    // The page goes first, as if the app had been closed; the folder then disappears while nothing
    // is running.
    page.reset();
    ASSERT_TRUE(QDir(out()).removeRecursively());

    page = std::make_unique<velmor::MainPage>();
    page->show();
    testsupport::run(page->restoreFinished());
    EXPECT_EQ(page->previousDestinationFolder, nullptr);
    // A folder that cannot be found is not offered, but its token is not erased either.
    EXPECT_EQ(storedToken(), token);
    choose(page->btnUnpack, {QStringLiteral("a.zip")});
    EXPECT_FALSE(page->btnDefaultDestination->IsEnabled());
    EXPECT_EQ(page->textDefaultDestinationSubtitle->Text(), pagetest::text("strNoneYet"));
}

TEST_F(Destination, ARefusedListAdditionLeavesThePanelUsableLogsAndStartsNothing)
{
    zipOf(QStringLiteral("a.zip"), {{"a.txt", "a"}});
    const QString data = settings::appFolderPath(settings::AppFolder::Data);
    QDir(data).removeRecursively();
    // The removal above took the data folder itself; its parent must exist for the blocking file
    // to be created in its place.
    QDir().mkpath(QFileInfo(data).absolutePath());
    QFile blocker(data);  // a file where the list's folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    expectPickRefused("access list");
    EXPECT_FALSE(storedToken().has_value());

    QFile::remove(data);  // the user makes room; picking again works
    // The panel is still open with the archive chosen, so picking the folder again is all it
    // takes.
    pickDestination(out());
    waitForOutcome();
    EXPECT_TRUE(shows("gridResultsSuccess"));
    EXPECT_TRUE(storedToken().has_value());
}

TEST_F(Destination, AnUnwritableSettingsFileLeavesThePanelUsableAndTheOldSettingWhole)
{
    unpackIntoPickedFolder();
    const auto token = storedToken();
    const QString file = settings::ApplicationData::Current().LocalSettings().Values().filePath();
    const QByteArray before = readAll(file);
    const QString folder = QFileInfo(file).absolutePath();
    // The folder is locked rather than the file, because an atomic save creates a new file and
    // renames it, and both need write access to the folder.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // With the write bit gone, access still reports success for root; that answer decides how the
    // save is made to fail.
    const bool rootIgnoresModes = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    // Writable again after the probe, so both branches start from the same state.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (rootIgnoresModes) {
        // Modes do not stop root: a folder under the file's name makes the
        // atomic replace fail instead.
        ASSERT_TRUE(QFile::rename(file, file + ".kept"));
        ASSERT_TRUE(QDir().mkpath(file));  // the name is a folder now: the save cannot rename onto it
    } else {
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }

    click(page->btnCancel);
    expectPickRefused("settings");
    // The failed save must not leave the new token in memory, where it would differ from the file.
    EXPECT_EQ(storedToken(), token) << "the setting in memory is the one on disk";

    // The obstacle has to go before the file is read for the last comparison, and the folder has
    // to be writable again for later cleanup.
    if (rootIgnoresModes) {
        QDir(file).removeRecursively();
        ASSERT_TRUE(QFile::rename(file + ".kept", file));
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    EXPECT_EQ(readAll(file), before);
}

} // namespace
