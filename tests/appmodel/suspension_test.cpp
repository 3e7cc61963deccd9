/*
 * Checks when a suspension counts as finished and what ends the application afterwards.
 * Application raises Suspending, handlers may hold it open with deferrals, and the callback given
 * to suspend runs when those are complete or the deadline passes. SessionEnd joins a
 * TerminationWatcher to that sequence: a save request only suspends, a termination request also
 * quits. Tests without a deferral finish at once; the others keep one in an optional to decide the
 * moment themselves.
 */
#include "platform/appmodel/application.h"
#include "platform/appmodel/session_end.h"
#include "platform/appmodel/termination_watcher.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace appmodel;

TEST(Suspension, FinishesOnceEveryDeferralIsComplete)
{
    Application app;
    std::optional<SuspendingDeferral> held;
    app.Suspending.subscribe([&](Application&, SuspendingEventArgs& e) {
        auto quick = e.SuspendingOperation().GetDeferral();
        quick.Complete();
        quick.Complete(); // a second Complete counts once
        // Moving the second deferral out of the handler keeps the suspension open after suspend
        // returns. Were the repeated Complete counted twice, it would stand in for this one and
        // finished would already be 1.
        held.emplace(e.SuspendingOperation().GetDeferral());
    });
    int finished = 0;
    app.suspend([&] { ++finished; });
    EXPECT_EQ(finished, 0);
    held->Complete();
    EXPECT_EQ(finished, 1);
}

TEST(Suspension, WithoutDeferralsFinishesAtOnceAndAtTheDeadlineOtherwise)
{
    Application app;
    int finished = 0;
    app.suspend([&] { ++finished; });
    EXPECT_EQ(finished, 1);

    // The deferral is discarded without Complete, and that does not release it: finished stays at
    // 1 after the call and reaches 2 only through the 50 ms deadline.
    app.Suspending.subscribe([](Application&, SuspendingEventArgs& e) { e.SuspendingOperation().GetDeferral(); });
    app.suspend([&] { ++finished; }, 50);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 5000));
}

// The session manager's save request comes before a checkpoint or a logout
// that may be cancelled: the app suspends and stays. A signal ends it.
class SessionEndTest : public ::testing::TestWithParam<int> {
protected:
    SessionEndTest()
    {
        app.Suspending.subscribe([this](Application&, SuspendingEventArgs&) { ++suspensions; });
    }

    Application app;
    TerminationWatcher watcher;
    int suspensions = 0;
    int quits = 0;
    // Declared last because it is built from app and watcher; members are destroyed in reverse
    // order, so it goes before the objects it was given.
    SessionEnd end{app, watcher, [this] { ++quits; }};
};

TEST_P(SessionEndTest, ASaveRequestSuspendsWithoutQuittingAndASignalSuspendsAndQuits)
{
    emit watcher.saveRequested();
    emit watcher.saveRequested();
    // Gives a wrongly queued quit time to arrive before the zero is checked.
    QTest::qWait(50);
    EXPECT_EQ(suspensions, 2);
    EXPECT_EQ(quits, 0);

    // A real signal is sent to the test process. The watcher must already be catching it, since
    // the default action would end the whole test run.
    ASSERT_EQ(::raise(GetParam()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 5000));
    EXPECT_EQ(suspensions, 3);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

// A signal during a suspension that a save request started quits once that
// suspension is done, and raises no second one.
TEST(SessionEnd, ASignalDuringASaveSuspensionQuitsWhenItIsDone)
{
    Application app;
    std::optional<SuspendingDeferral> held;
    int suspensions = 0;
    app.Suspending.subscribe([&](Application&, SuspendingEventArgs& e) {
        ++suspensions;
        held.emplace(e.SuspendingOperation().GetDeferral());
    });
    TerminationWatcher watcher;
    int quits = 0;
    SessionEnd end(app, watcher, [&] { ++quits; });
    emit watcher.saveRequested();
    // The suspension is still held here, so the request may only be remembered: quits stays 0
    // until Complete and no second Suspending is raised.
    emit watcher.terminationRequested();
    EXPECT_EQ(quits, 0);
    held->Complete();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(suspensions, 1);
}

TEST(Application, AnUnhandledErrorOfAHandlerIsReportedWithItsMessage)
{
    struct Throwing : Application {
        void OnLaunched(std::shared_ptr<LaunchActivatedEventArgs>) override { throw std::runtime_error("launch broke"); }
    } app;
    QStringList messages;
    app.UnhandledException.subscribe([&](Application&, UnhandledExceptionEventArgs& e) {
        messages << e.Message;
        // Marks the error as dealt with, so the exception thrown in OnLaunched ends in this
        // handler and activate returns normally.
        e.Handled = true;
    });
    EXPECT_EQ(Application::Current(), &app);
    app.activate(std::make_shared<LaunchActivatedEventArgs>("", false));
    EXPECT_EQ(messages, QStringList{"launch broke"});
}

} // namespace
