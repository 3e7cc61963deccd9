/*
 * Tests when a suspension counts as finished and how an error thrown by an activation handler is
 * reported. Each test creates its own Application and subscribes before triggering anything. The
 * callback given to suspend is counted, so finishing too early or twice would show.
 */
#include "platform/appmodel/application.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace appmodel;

TEST(Suspension, FinishesOnceEveryDeferralIsComplete)
{
    Application app;
    // Keeps one deferral alive beyond the handler, which leaves the suspension pending after
    // suspend has returned.
    std::optional<SuspendingDeferral> held;
    app.Suspending.subscribe([&](Application&, SuspendingEventArgs& e) {
        auto quick = e.SuspendingOperation().GetDeferral();
        quick.Complete();
        quick.Complete(); // a second Complete counts once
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

    // The deferral is discarded without Complete. Dropping it does not count as completing it, so
    // the count stays at 1 until the deadline passes.
    app.Suspending.subscribe([](Application&, SuspendingEventArgs& e) { e.SuspendingOperation().GetDeferral(); });
    app.suspend([&] { ++finished; }, 50);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 5000));
}

TEST(Application, AnUnhandledErrorOfAHandlerIsReportedWithItsMessage)
{
    struct Throwing : Application {
        void OnLaunched(std::shared_ptr<LaunchActivatedEventArgs>) override { throw std::runtime_error("launch broke"); }
    } app;
    QStringList messages;
    app.UnhandledException.subscribe([&](Application&, UnhandledExceptionEventArgs& e) {
        messages << e.Message;
        e.Handled = true;
    });
    EXPECT_EQ(Application::Current(), &app);
    // The override's exception must not escape from this call; it arrives in the handler above,
    // which marks it as handled.
    app.activate(std::make_shared<LaunchActivatedEventArgs>("", false));
    EXPECT_EQ(messages, QStringList{"launch broke"});
}

} // namespace
