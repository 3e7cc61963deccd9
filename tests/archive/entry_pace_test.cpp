// The wait before each unpacked entry: never shorter than a millisecond since
// the previous entry began, and always through a turn of the event loop,
// however long the entry's own work took and whether it turned the loop itself.

#include "archive/entry_pace.h"
#include "platform/storage/async.h"
#include "tests/support/run_coro.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QMetaObject>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The deadline is read inside next(), a moment before the caller reads the clock.
constexpr auto kClockSkew = 20us;

enum class Work {
    None,
    Short,              // ends well before the millisecond does
    PastTheDeadline,    // outlasts the millisecond without giving the loop a turn
    TurnPastTheDeadline // outlasts it and lets the loop see the deadline pass
};

void spin(std::chrono::microseconds span)
{
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
    }
}

QCoro::Task<> doWork(Work work)
{
    switch (work) {
    case Work::None:
        break;
    case Work::Short:
        spin(300us);
        break;
    case Work::PastTheDeadline:
        spin(1500us);
        break;
    case Work::TurnPastTheDeadline:
        spin(1500us);
        // Two turns, as a storage call may give: whichever the loop serves
        // first, the deadline has been seen before the entry ends.
        co_await storage::nextTurn();
        co_await storage::nextTurn();
        break;
    }
}

struct Step {
    std::chrono::nanoseconds sinceStart;
    bool queuedEventRan;
};

// Waits `count` times, doing `work` after each wait as an entry would, and
// posts an event just before each wait to see whether the loop turned.
QCoro::Task<std::vector<Step>> paced(Compress::EntryPace& pace, Work work, int count)
{
    std::vector<Step> steps;
    co_await pace.next();
    auto started = Clock::now();
    for (int i = 0; i < count; ++i) {
        co_await doWork(work);
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        co_await pace.next();
        const auto now = Clock::now();
        steps.push_back({now - started, ran});
        started = now;
    }
    co_return steps;
}

class EntryPaceWork : public ::testing::TestWithParam<Work> {};

TEST_P(EntryPaceWork, EachEntryStartsAMillisecondAfterThePreviousAndAfterATurnOfTheLoop)
{
    Compress::EntryPace pace;
    const std::vector<Step> steps = testsupport::run(paced(pace, GetParam(), 20));
    ASSERT_EQ(steps.size(), 20U);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_GE(steps[i].sinceStart, 1ms - kClockSkew) << "entry " << i + 1;
        EXPECT_TRUE(steps[i].queuedEventRan) << "no turn of the loop before entry " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(WhateverTheEntryDid, EntryPaceWork,
                         ::testing::Values(Work::None, Work::Short, Work::PastTheDeadline,
                                           Work::TurnPastTheDeadline));

QCoro::Task<std::chrono::nanoseconds> waitAfterRestart(Compress::EntryPace& pace)
{
    co_await pace.next();
    spin(1500us); // the previous millisecond is long over
    pace.restart();
    const auto asked = Clock::now();
    co_await pace.next();
    co_return Clock::now() - asked;
}

TEST(EntryPace, TheFirstWaitAfterARestartIsAWholeMillisecond)
{
    Compress::EntryPace pace;
    EXPECT_GE(testsupport::run(waitAfterRestart(pace)), 1ms);
}

} // namespace
