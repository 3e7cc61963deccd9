// The one-shot event that the page's restore sets and activations await.

#include "platform/appmodel/completion.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(Completion, EveryWaiterResumesOnceWhetherItCameBeforeOrAfterTheEvent)
{
    appmodel::Completion completion;
    std::vector<int> resumed;
    // The closure has to outlive the coroutines, which reach completion and resumed through its
    // captures. Each task runs up to its co_await as soon as it is called.
    auto waiter = [&](int id) -> QCoro::Task<void> {
        co_await completion;
        resumed.push_back(id);
    };
    auto first = waiter(1);
    auto second = waiter(2);
    QTest::qWait(10);
    EXPECT_TRUE(resumed.empty());

    completion.set();
    EXPECT_TRUE(resumed.empty()) << "waiters resume on the event loop, not inside set()";
    ASSERT_TRUE(QTest::qWaitFor([&] { return resumed.size() == 2; }, 1000));
    EXPECT_EQ(resumed, (std::vector<int>{1, 2}));

    auto late = waiter(3);  // after the event: at once
    EXPECT_EQ(resumed.size(), 3u);
    // A waiter that was resumed a second time would show up during this wait.
    QTest::qWait(10);
    EXPECT_EQ(resumed.size(), 3u);
}

} // namespace
