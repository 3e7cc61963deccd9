/*
 * Checks navigation inside a frame, the activation and sizing of the window, and the clean-up of
 * language tags. A page type carries a name and a factory; Navigate calls the factory, shows the
 * page and hands over the parameter, or raises NavigationFailed and returns false when the factory
 * throws. Pages are built out of the tests' reach, so they exchange data with them through static
 * members, set or cleared before navigating. The current window is shared, so the fixture closes
 * it after a test.
 */
#include "platform/appmodel/application_languages.h"
#include "platform/appmodel/frame.h"
#include "platform/appmodel/window.h"

#include <QMainWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

using namespace appmodel;

class RecordingPage : public ui::Page {
public:
    static inline int constructed = 0;
    static inline std::vector<std::optional<QString>> parameters;
    RecordingPage() { ++constructed; }
    void OnNavigatedTo(const ui::NavigationEventArgs& e) override
    {
        // Navigation shows the page before it hands over the parameter.
        EXPECT_TRUE(isVisibleTo(parentWidget()));
        parameters.push_back(e.Parameter);
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RecordingPage::constructed = 0;
        RecordingPage::parameters.clear();
    }
    void TearDown() override { Window::Current().Close(); }
};

TEST_F(FrameTest, NavigateConstructsShowsAndDeliversTheParameter)
{
    Frame frame;
    EXPECT_EQ(frame.Content(), nullptr);
    std::vector<std::optional<QString>> navigated;
    frame.Navigated.subscribe([&](Frame&, ui::NavigationEventArgs& e) { navigated.push_back(e.Parameter); });

    EXPECT_TRUE(frame.Navigate(PageType::of<RecordingPage>("tests.RecordingPage"), QString("lastfolder")));
    ui::Page* first = frame.Content();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), &frame);
    // Leaving out the parameter must reach the page and the event as an optional without a value,
    // not as an empty string. Navigating to the same type again still builds a new page.
    EXPECT_TRUE(frame.Navigate(PageType::of<RecordingPage>("tests.RecordingPage")));

    EXPECT_EQ(RecordingPage::constructed, 2);
    ASSERT_EQ(RecordingPage::parameters.size(), 2u);
    EXPECT_EQ(RecordingPage::parameters[0], std::optional<QString>("lastfolder"));
    EXPECT_FALSE(RecordingPage::parameters[1].has_value());
    EXPECT_EQ(navigated, RecordingPage::parameters);
}

TEST_F(FrameTest, AFailedConstructionRaisesNavigationFailedWithTheFullName)
{
    Frame frame;
    QStringList failures;
    frame.NavigationFailed.subscribe([&](Frame&, NavigationFailedEventArgs& e) {
        failures << e.SourcePageType;
        EXPECT_TRUE(e.Exception);
    });
    // Throws as a page constructor would; the exception must end inside Navigate and come out as
    // the event, with Exception set and the name unchanged.
    const PageType broken{"velmor.BrokenPage", []() -> std::unique_ptr<ui::Page> { throw std::runtime_error("no"); }};
    EXPECT_FALSE(frame.Navigate(broken));
    EXPECT_EQ(failures, QStringList{"velmor.BrokenPage"});
    EXPECT_EQ(frame.Content(), nullptr);

    // A handler that throws leaves Navigate with its exception.
    frame.NavigationFailed.subscribe([](Frame&, NavigationFailedEventArgs&) { throw std::logic_error("handler"); });
    EXPECT_THROW(frame.Navigate(broken), std::logic_error);
}

// The handler's message names the page only; why it failed is in the log,
// ahead of that message.
TEST_F(FrameTest, AFailedConstructionLogsItsCauseBeforeTheHandlerRuns)
{
    // Static because qInstallMessageHandler takes a plain function pointer, so the lambda can
    // capture nothing. Cleared because a static keeps its lines if the test is repeated in one
    // process.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    Frame frame;
    frame.NavigationFailed.subscribe([](Frame&, NavigationFailedEventArgs&) { logged << "handler"; });
    const PageType broken{"velmor.BrokenPage", []() -> std::unique_ptr<ui::Page> {
                              throw std::runtime_error("the markup lacks the elements gridSupport");
                          }};
    EXPECT_FALSE(frame.Navigate(broken));
    // Put back before the assertions: a failing ASSERT leaves the test at once, and the recording
    // handler would stay in place for the tests after it.
    qInstallMessageHandler(previous);
    ASSERT_EQ(logged.size(), 2) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.at(0).contains("velmor.BrokenPage")) << logged.at(0).toStdString();
    EXPECT_TRUE(logged.at(0).contains("the markup lacks the elements gridSupport")) << logged.at(0).toStdString();
    EXPECT_EQ(logged.at(1), "handler");
}

TEST_F(FrameTest, WindowShowsItsFrameAndActivateShowsTheWindow)
{
    Window& window = Window::Current();
    EXPECT_EQ(window.Content(), nullptr);
    EXPECT_FALSE(window.isActivated());
    // On the heap, unlike the frames above, since the window makes it its central widget and
    // QMainWindow deletes that widget itself.
    auto* frame = new Frame;
    window.Content(frame);
    EXPECT_EQ(window.Content(), frame);
    EXPECT_EQ(window.mainWindow()->centralWidget(), frame);
    window.Activate();
    EXPECT_TRUE(window.isActivated());
    EXPECT_TRUE(window.mainWindow()->isVisible());

    window.Close();
    EXPECT_EQ(window.Content(), nullptr);
    EXPECT_FALSE(window.isActivated());
}

// A page that asks for a size of its own.
class SizedPage : public ui::Page {
public:
    // Has to be set before Navigate, because the factory builds the page without arguments and the
    // window asks for the hint on its first activation.
    static inline QSize hint;
    QSize sizeHint() const override { return hint; }
};

struct SizeCase {
    const char* name;
    QSize hint;
};

void PrintTo(const SizeCase& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

class WindowSize : public FrameTest, public ::testing::WithParamInterface<SizeCase> {};

// The first activation sizes the window from its page, within the screen's
// free area; it is neither a fixed size nor larger than the screen.
TEST_P(WindowSize, TheFirstActivationFitsThePageOnTheScreen)
{
    SizedPage::hint = GetParam().hint;
    Window& window = Window::Current();
    auto* frame = new Frame;
    window.Content(frame);
    ASSERT_TRUE(frame->Navigate(PageType::of<SizedPage>("tests.SizedPage")));
    window.Activate();
    QMainWindow* shown = window.mainWindow();
    const QRect free = shown->screen()->availableGeometry();
    EXPECT_TRUE(free.contains(shown->frameGeometry())) << free.width() << "x" << free.height() << " holds no "
                                                       << shown->width() << "x" << shown->height();
    // On a free area of 1920x1080, the hint 4000x3000 is cut to 1920x1080, so the window must be
    // at least 1728 wide and 864 high; 420x310 stays as it is and asks for at least 378 by 248.
    const QSize wanted = GetParam().hint.boundedTo(free.size());
    EXPECT_GE(shown->width(), wanted.width() * 9 / 10);
    EXPECT_GE(shown->height(), wanted.height() * 8 / 10);
    // The window's own minimum may exceed a small page, so the larger of the two is the limit.
    EXPECT_LE(shown->width(), std::max(wanted.width(), shown->minimumSizeHint().width()));

    // Later activations keep what the user made of it.
    shown->resize(300, 200);
    window.Activate();
    EXPECT_EQ(shown->size(), QSize(300, 200));
}

INSTANTIATE_TEST_SUITE_P(Table, WindowSize,
                         ::testing::Values(SizeCase{"ASmallPageGetsItsSize", QSize(420, 310)},
                                           SizeCase{"APageLargerThanTheScreenIsBounded", QSize(4000, 3000)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Underscores become hyphens and an encoding suffix goes, so "de_DE" and "en_US.UTF-8" give
// "de-DE" and "en-US"; the later "de-DE" is then a duplicate and dropped, and the order of first
// appearance is kept. "C" and an empty list both fall back to "en-US", so there is a first entry
// to take.
TEST(ApplicationLanguages, TagsAreNormalised)
{
    EXPECT_EQ(ApplicationLanguages::normalise({"de_DE", "de", "en_US.UTF-8", "de-DE"}),
              (QStringList{"de-DE", "de", "en-US"}));
    EXPECT_EQ(ApplicationLanguages::normalise({"C"}), QStringList{"en-US"});
    EXPECT_EQ(ApplicationLanguages::normalise({}), QStringList{"en-US"});
    EXPECT_FALSE(ApplicationLanguages::Languages().isEmpty());
}

} // namespace
