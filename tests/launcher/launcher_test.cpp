// The system launcher: what it hands to xdg-open and to the file manager.

#include "platform/launcher/launcher.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/private_bus.h"
#include "tests/support/private_home.h"
#include "tests/support/run_coro.h"
#include "tests/support/temp_dir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

using launcher::FolderLauncherOptions;
using launcher::Launcher;
using testsupport::run;

namespace {

// Checks the launcher by swapping its process starter for one that records each program with its
// arguments, so most tests start no process. The fixture keeps a temporary folder with a blank in
// its name; tests put files there, run a launch coroutine to its end and compare the recorded
// arguments with the encoded file address. Two tests differ: one serves a fake file manager and
// looks at the items it was asked to show, and the last puts the real starter back and waits for a
// log on disk. Registering the bus environment during static initialization gets it set up before
// the first test; GoogleTest owns it.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::PrivateBusEnvironment);

struct Started {
    QString program;
    QStringList arguments;
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds this, so TearDown has to replace it before the fixture goes. It records
        // the call even when it reports failure.
        Launcher::setProcessStarter([this](const QString& program, const QStringList& arguments) {
            started.push_back({program, arguments});
            return startSucceeds;
        });
        QDir().mkpath(dir.file(QStringLiteral("My Results")));
        folder = storage::StorageFolder::fromPath(dir.file(QStringLiteral("My Results")));
    }
    // An empty function brings the real starter back.
    void TearDown() override { Launcher::setProcessStarter({}); }

    // Writes the content first and then opens the existing file through the folder; OpenIfExists
    // keeps what was written.
    std::shared_ptr<storage::StorageFile> file(const QString& name, const QByteArray& content = "text")
    {
        dir.write(QStringLiteral("My Results/") + name, content);
        return folder->createFile(name, storage::CreationCollisionOption::OpenIfExists);
    }
    QString uriOf(const QString& relative) const
    {
        // Encodes fully, so the blank becomes %20 and the # in "notes #1.txt" becomes %23 instead
        // of starting a fragment.
        return QUrl::fromLocalFile(dir.file(relative)).toString(QUrl::FullyEncoded);
    }

    testsupport::TempDir dir;
    std::shared_ptr<storage::StorageFolder> folder;
    std::vector<Started> started;
    bool startSucceeds = true;
};

TEST_F(LauncherTest, OpensAFolderWithXdgOpenAsAnEncodedFileAddress)
{
    EXPECT_TRUE(run(Launcher::LaunchFolderAsync(folder)));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, QStringLiteral("xdg-open"));
    EXPECT_EQ(started[0].arguments, QStringList{uriOf(QStringLiteral("My Results"))});
    // Checked against a literal too, since uriOf builds its expectation with QUrl.
    EXPECT_TRUE(started[0].arguments[0].contains(QStringLiteral("My%20Results")));
}

TEST_F(LauncherTest, NothingToOpenOrNoOpenerYieldsFalse)
{
    EXPECT_FALSE(run(Launcher::LaunchFolderAsync(nullptr)));
    EXPECT_FALSE(run(Launcher::LaunchFileAsync(nullptr)));
    // An address without a scheme is turned down before the starter is called.
    EXPECT_FALSE(run(Launcher::LaunchUriAsync(QUrl(QStringLiteral("support/page")))));
    EXPECT_TRUE(started.empty());

    startSucceeds = false;
    EXPECT_FALSE(run(Launcher::LaunchFolderAsync(folder)));
    EXPECT_FALSE(run(Launcher::LaunchUriAsync(QUrl(QStringLiteral("https://example.org/help")))));
}

TEST_F(LauncherTest, OpensAFileAndAWebAddressWithTheUsersApplications)
{
    EXPECT_TRUE(run(Launcher::LaunchFileAsync(file(QStringLiteral("notes #1.txt")))));
    EXPECT_TRUE(run(Launcher::LaunchUriAsync(QUrl(QStringLiteral("https://example.org/help?topic=zip")))));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].arguments, QStringList{uriOf(QStringLiteral("My Results/notes #1.txt"))});
    EXPECT_EQ(started[1].arguments, QStringList{QStringLiteral("https://example.org/help?topic=zip")});
}

TEST_F(LauncherTest, FilesThatWouldRunAsProgramsAreNotOpened)
{
    // The ELF sample needs its explicit length because it holds zero bytes, and its literal is
    // split because the E would otherwise extend the hex escape. With no suffix on "tool", only
    // the content can give it away.
    const std::pair<const char*, QByteArray> runnable[] = {
        {"setup.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c true\n"},
        {"install.sh", "#!/bin/sh\necho hi\n"},
        {"tool", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0", 20)},
        {"setup.exe", "MZ\x90\0"},
    };
    for (const auto& [name, content] : runnable) {
        EXPECT_FALSE(run(Launcher::LaunchFileAsync(file(QLatin1String(name), content)))) << name;
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(LauncherTest, AFolderWithAnItemSelectedGoesToTheFileManager)
{
    testsupport::FakeDesktop desktop;
    ASSERT_TRUE(desktop.serveFileManager());
    const auto selected = file(QStringLiteral("a b.txt"));

    EXPECT_TRUE(run(Launcher::LaunchFolderAsync(folder, FolderLauncherOptions{{selected}})));
    ASSERT_EQ(desktop.fileManager.shownItems.size(), 1u);
    EXPECT_EQ(desktop.fileManager.shownItems[0], QStringList{uriOf(QStringLiteral("My Results/a b.txt"))});
    EXPECT_TRUE(started.empty()) << "the folder opened besides";
}

TEST_F(LauncherTest, WithoutAFileManagerTheFolderOpensAlone)
{
    const auto selected = file(QStringLiteral("a.txt"));
    // No file manager is served here, so the selection is dropped and xdg-open gets the folder
    // itself.
    EXPECT_TRUE(run(Launcher::LaunchFolderAsync(folder, FolderLauncherOptions{{selected}})));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, QStringList{uriOf(QStringLiteral("My Results"))});
}

TEST_F(LauncherTest, TheRealStarterRunsTheXdgOpenOnThePath)
{
    Launcher::setProcessStarter({});
    const QString log = testsupport::openedLog(qEnvironmentVariable("HOME"));
    // The loop below waits for the log to exist, so one left from earlier would end it too soon.
    QFile::remove(log);
    EXPECT_TRUE(run(Launcher::LaunchUriAsync(QUrl(QStringLiteral("https://example.org/a")))));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(log) && waited.elapsed() < 10000) {
        QTest::qWait(20);
    }
    // The log can exist before its line is written; the pause also lets an unwanted second line
    // show up.
    QTest::qWait(50);
    EXPECT_EQ(testsupport::readAll(log), QByteArray("https://example.org/a\n"));
}

} // namespace
