/*
 * Puts the app through sequences of activations and checks what they leave in the window, the
 * frame and the page. A step such as "launch:lastfolder" is turned into activation arguments and
 * handed to the app, which creates frame and page as needed; the page is a subclass that notes its
 * constructions and parameters in static members. Window, notes, settings and crash reports are
 * shared between tests, so the fixture closes the window and clears the notes before a test runs.
 */
#include "app/app.h"
#include "app/main_page.h"
#include "platform/appmodel/application_languages.h"
#include "platform/accesscache/future_access_list.h"
#include "platform/appmodel/window.h"
#include "platform/services/crash_report.h"
#include "platform/services/store_engagement.h"
#include "platform/settings/application_data.h"
#include "platform/storage/storage_file.h"
#include "tests/support/launch_recorder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using appmodel::Window;

// The real page, recording what its navigations hand it.
class RecordingPage : public velmor::MainPage {
public:
    static inline int constructed = 0;
    static inline std::vector<std::optional<QString>> parameters;
    RecordingPage() { ++constructed; }
    void OnNavigatedTo(const ui::NavigationEventArgs& e) override
    {
        parameters.push_back(e.Parameter);
        MainPage::OnNavigatedTo(e);
    }
};

class TestApp : public velmor::App {
public:
    bool failConstruction = false;

protected:
    // The factory reads failConstruction when a navigation calls it, not when the page type is
    // made, so a test may set the flag after the app exists.
    appmodel::PageType rootPageType() const override
    {
        return {QStringLiteral("velmor.MainPage"), [this]() -> std::unique_ptr<ui::Page> {
                    if (failConstruction) {
                        throw std::runtime_error("the markup is missing");
                    }
                    return std::make_unique<RecordingPage>();
                }};
    }
};

class Activation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current window outlives a single test; closing it drops a frame left by an earlier
        // one, so that the first step really is a cold start.
        Window::Current().Close();
        RecordingPage::constructed = 0;
        RecordingPage::parameters.clear();
        app = std::make_unique<TestApp>();
        // An exception from an activation ends up here instead of in the test body. Marking it
        // handled lets the test go on and compare the messages itself.
        app->UnhandledException.subscribe([this](appmodel::Application&, appmodel::UnhandledExceptionEventArgs& e) {
            errors << e.Message;
            e.Handled = true;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the app behind its page still exists. The app is then
        // released by hand because its handler writes to errors, a later member that would be
        // destroyed before it.
        Window::Current().Close();
        app.reset();
    }

    // "launch", "launch:ARGS", "prelaunch", "file", "protocol", "toast:ARG"
    void run(const QString& step)
    {
        // Cuts at the first colon: "toast:action=open" gives the kind "toast" and the rest
        // "action=open", and a plain "launch" gives an empty rest, which equals the QString("") of
        // the table.
        const QString kind = step.section(':', 0, 0);
        const QString rest = step.section(':', 1);
        if (kind == "launch" || kind == "prelaunch") {
            app->activate(std::make_shared<appmodel::LaunchActivatedEventArgs>(rest, kind == "prelaunch"));
        } else if (kind == "file") {
            const QString path = files.write(QString("archive-%1.zip").arg(++fileCount), "PK");
            lastFiles = std::make_shared<appmodel::FileActivatedEventArgs>(
                std::vector<std::shared_ptr<storage::IStorageItem>>{storage::StorageFile::fromPath(path)});
            app->activate(lastFiles);
        } else if (kind == "protocol") {
            app->activate(std::make_shared<appmodel::ProtocolActivatedEventArgs>("velmor:open"));
        } else if (kind == "toast") {
            app->activate(std::make_shared<appmodel::ToastNotificationActivatedEventArgs>(rest));
        }
    }

    velmor::MainPage* page() const
    {
        // Null without a frame, and also while the frame is empty, as after a prelaunch, because
        // qobject_cast passes null through.
        appmodel::Frame* frame = Window::Current().Content();
        return frame ? qobject_cast<velmor::MainPage*>(frame->Content()) : nullptr;
    }

    std::unique_ptr<TestApp> app;
    QStringList errors;
    testsupport::TempDir files;
    int fileCount = 0;
    std::shared_ptr<appmodel::FileActivatedEventArgs> lastFiles;
};

// One row of the table: steps run in order on a new app, and the state expected after the last. An
// entry of parameters without a value means a navigation without a parameter, unlike the empty
// string of a launch without arguments.
struct Path {
    const char* name;
    QStringList steps;
    int pages;
    std::vector<std::optional<QString>> parameters;
    bool frame;
    bool frameHasLanguage;
    bool windowActivated;
    bool pageHasLastFiles;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name; otherwise it would
// print the struct's bytes.
void PrintTo(const Path& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

// Has to stand above kPaths, which copies it during static initialization; within one source file
// that runs from top to bottom.
const std::optional<QString> none;

// Traced for "prelaunch", "launch:lastfolder": the first step leaves a frame without page or
// language, the second builds one page with "lastfolder" and activates the window. The language
// stays empty, since in these rows it is set just where a file or protocol activation creates the
// frame.
const Path kPaths[] = {
    {"LaunchAtColdStartNavigatesWithEmptyArguments", {"launch"}, 1, {QString("")}, true, false, true, false},
    {"TileLaunchAtColdStartPassesItsArguments", {"launch:lastfolder"}, 1, {QString("lastfolder")}, true, false, true,
     false},
    {"LaunchWhileRunningOnlyActivates", {"launch", "launch"}, 1, {QString("")}, true, false, true, false},
    {"TileLaunchWhileRunningDoesNotNavigateAgain", {"launch", "launch:lastfolder"}, 1, {QString("")}, true, false,
     true, false},
    {"PrelaunchCreatesOnlyTheFrame", {"prelaunch"}, 0, {}, true, false, false, false},
    {"PrelaunchThenLaunchNavigatesWithItsArguments", {"prelaunch", "launch:lastfolder"}, 1, {QString("lastfolder")},
     true, false, true, false},
    {"PrelaunchThenFileKeepsTheMissingLanguage", {"prelaunch", "file"}, 1, {none}, true, false, true, true},
    {"FileAtColdStartGivesTheFrameTheFirstLanguage", {"file"}, 1, {none}, true, true, true, true},
    {"SecondFileActivationDoesNotNavigateAgain", {"file", "file"}, 1, {none}, true, true, true, true},
    {"FileWhileRunningHandsOverTheFiles", {"launch", "file"}, 1, {QString("")}, true, false, true, true},
    {"ProtocolAtColdStartShowsThePage", {"protocol"}, 1, {none}, true, true, true, false},
    {"ProtocolWhileRunningOnlyActivates", {"launch", "protocol"}, 1, {QString("")}, true, false, true, false},
    {"ToastCreatesNoFrameAndShowsNothing", {"toast:action=open"}, 0, {}, false, false, false, false},
};

class ActivationPath : public Activation, public ::testing::WithParamInterface<Path> {};

TEST_P(ActivationPath, LeavesTheFrameThePageAndTheWindowAsTheTableSays)
{
    const Path& path = GetParam();
    for (const QString& step : path.steps) {
        run(step);
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(RecordingPage::constructed, path.pages);
    EXPECT_EQ(RecordingPage::parameters, path.parameters);
    appmodel::Frame* frame = Window::Current().Content();
    ASSERT_EQ(frame != nullptr, path.frame);
    if (frame) {
        EXPECT_EQ(frame->Language(),
                  path.frameHasLanguage ? appmodel::ApplicationLanguages::Languages().first() : QString());
        // Without this check the comparison above would also pass if the first language were
        // itself empty.
        EXPECT_FALSE(path.frameHasLanguage && frame->Language().isEmpty());
    }
    EXPECT_EQ(Window::Current().isActivated(), path.windowActivated);
    if (path.pageHasLastFiles) {
        ASSERT_NE(page(), nullptr);
        // Compares pointers, so after "file", "file" the page must hold the arguments of the
        // second activation, not those of the first.
        EXPECT_EQ(page()->_fileEventArgs, lastFiles);
    } else if (page()) {
        EXPECT_EQ(page()->_fileEventArgs, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ActivationPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Activation, AToastsArgumentIsReportedToTheEngagementService)
{
    QFile::remove(services::StoreServicesEngagementManager::recordFile());
    run("toast:action=open&folder=1");
    const QByteArray record = testsupport::readAll(services::StoreServicesEngagementManager::recordFile());
    EXPECT_TRUE(record.contains(R"("event":"launch")")) << record.toStdString();
    EXPECT_TRUE(record.contains(R"("argument":"action=open&folder=1")")) << record.toStdString();
}

// A step that must fail, and its message. By default the handler on the app's own frame reports
// the failure; with frameWithoutHandler a bare frame is already in the window, nothing on it
// throws, and the activation itself reports that Navigate returned false.
struct Failure {
    const char* name;
    const char* step;
    bool frameWithoutHandler;
    const char* message;
};

void PrintTo(const Failure& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

class NavigationFailure : public Activation, public ::testing::WithParamInterface<Failure> {};

// The handlers throw; the error reaches the crash-reporting client as an
// unhandled error with the message, and the window stays hidden.
TEST_P(NavigationFailure, ThrowsWithItsMessage)
{
    const Failure& failure = GetParam();
    if (failure.frameWithoutHandler) {
        Window::Current().Content(new appmodel::Frame);
    }
    app->failConstruction = true;
    const QString reports = services::crash::reportsFolder();
    // Reports of earlier tests may still be in the folder, so the test counts the increase by one.
    const qsizetype before = services::crash::listReports(reports).size();
    run(failure.step);
    EXPECT_EQ(errors, QStringList{failure.message});
    EXPECT_FALSE(Window::Current().isActivated());
    const QStringList after = services::crash::listReports(reports);
    // Fatal on mismatch, since last() on an empty list is not allowed; the next check counts on
    // the newest report being listed last.
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_TRUE(testsupport::readAll(after.last()).contains(failure.message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NavigationFailure,
    ::testing::Values(Failure{"PageFailsAtLaunch", "launch", false, "Failed to load Page velmor.MainPage"},
                      Failure{"PageFailsAtFileActivation", "file", false, "Failed to load Page velmor.MainPage"},
                      Failure{"FileNavigationReportsFailure", "file", true, "Failed to create initial page"},
                      Failure{"ProtocolNavigationReportsFailure", "protocol", true, "Failed to create initial page"}),
    [](const auto& info) { return std::string(info.param.name); });

// The activation creates the page; the destination panel comes once the
// remembered folder is restored, offering it just as a warm activation would.
TEST_F(Activation, AColdFileActivationOffersTheRememberedFolder)
{
    QDir().mkpath(files.file("Remembered"));
    const QString token = accesscache::StorageApplicationPermissions::FutureAccessList().Add(
        storage::StorageFolder::fromPath(files.file("Remembered")), QStringLiteral("Remembered"));
    settings::ApplicationData::Current().LocalSettings().Values().Insert(QStringLiteral("faltoken"), token);

    run("file");
    ASSERT_NE(page(), nullptr);
    ASSERT_EQ(page()->stashedFiles->size(), 1u);
    // The files are there as soon as run returns, but the restore finishes on the event loop,
    // which qWaitFor keeps running for up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page()->gridDestination->isVisible(); }, 5000));
    EXPECT_TRUE(page()->btnDefaultDestination->IsEnabled());
    EXPECT_EQ(page()->textDefaultDestination->Text(), "Remembered");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(Activation, TheWindowShowsTheAppsIconAndNamesItsDesktopEntry)
{
    run("launch");
    const QImage shown = Window::Current().mainWindow()->windowIcon().pixmap(64).toImage();
    // Two null images would compare equal, so a missing icon is ruled out first.
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, QIcon(QStringLiteral(":/icons/velmor.svg")).pixmap(64).toImage());
    EXPECT_EQ(QGuiApplication::desktopFileName(), "org.velmor.Velmor");
}

TEST_F(Activation, SuspensionCompletesAtOnce)
{
    run("launch");
    int done = 0;
    // No event loop runs between the call and the check, so the callback must have been called
    // before suspend returned.
    app->suspend([&] { ++done; }, 60000);
    EXPECT_EQ(done, 1);
}

TEST_F(Activation, ATileLaunchWhileRunningOpensTheRememberedFolder)
{
    testsupport::LaunchRecorder launches;
    run("launch");
    ASSERT_NE(page(), nullptr);
    page()->previousDestinationFolder = storage::StorageFolder::fromPath(files.path());
    // Near misses: the argument must match in case and in full, so neither of these may open the
    // folder.
    for (const char* other : {"launch:LastFolder", "launch:lastfolder2"}) {
        run(other);
    }
    run("launch:lastfolder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launches.opened.empty(); }, 5000));
    // Leaves time for a surplus opening to show up; the list must then hold exactly one entry.
    QTest::qWait(50);
    EXPECT_EQ(launches.opened, std::vector<QString>{testsupport::LaunchRecorder::openerOf(files.path())});
    EXPECT_EQ(RecordingPage::constructed, 1);
}

// The tile's launch creates the page; the remembered folder opens once it is
// restored, just as it would with the app already running.
TEST_F(Activation, AColdLaunchFromTheTileOpensTheRememberedFolder)
{
    testsupport::LaunchRecorder launches;
    QDir().mkpath(files.file("Remembered"));
    const QString token = accesscache::StorageApplicationPermissions::FutureAccessList().Add(
        storage::StorageFolder::fromPath(files.file("Remembered")), QStringLiteral("Remembered"));
    settings::ApplicationData::Current().LocalSettings().Values().Insert(QStringLiteral("faltoken"), token);

    run("launch:lastfolder");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launches.opened.empty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(launches.opened, std::vector<QString>{testsupport::LaunchRecorder::openerOf(files.file("Remembered"))});
    EXPECT_EQ(RecordingPage::parameters, (std::vector<std::optional<QString>>{QString("lastfolder")}));
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
