/*
 * Checks small UI building blocks without showing a window: text runs and their markup, a progress
 * value, a list that announces its changes, and a property event. The list is observed through Qt
 * signal spies, while the property event calls plain functions, including ones subscribed from
 * several threads at once.
 */
#include "platform/ui/observable_collection.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/property_changed.h"
#include "platform/ui/text_block.h"

#include <QSignalSpy>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(TextBlock, TextReplacesInlinesAndRunsKeepTheirWeight)
{
    ui::TextBlock block;
    block.appendInline({"one", true});
    block.appendInline({" two", false});
    // Text() joins the bare runs, while text() gives the markup with bold tags and escapes the
    // characters that would read as tags.
    EXPECT_EQ(block.Text(), "one two");
    EXPECT_EQ(block.text(), "<b>one</b> two");
    block.setText("<plain>");
    ASSERT_EQ(block.Inlines().size(), 1);
    EXPECT_FALSE(block.Inlines().front().bold);
    EXPECT_EQ(block.text(), "&lt;plain&gt;");
    block.setText(QString());
    // An empty text leaves no run at all rather than one empty run.
    EXPECT_TRUE(block.Inlines().isEmpty());
}

TEST(ProgressBar, KeepsTheExactValue)
{
    ui::ProgressBar bar;
    bar.setValue(33.0);
    EXPECT_DOUBLE_EQ(bar.Value(), 33.0);
    bar.setValue(250.0);
    // The qualified call reads the base class's integer position, which stops at 1000 for a value
    // of 250.
    EXPECT_EQ(bar.QProgressBar::value(), 1000);
}

TEST(ObservableCollection, AnnouncesInsertionsAndClearing)
{
    ui::ObservableCollection<int> list;
    QSignalSpy inserted(&list, &ui::CollectionNotifier::inserted);
    QSignalSpy cleared(&list, &ui::CollectionNotifier::cleared);
    list.Append(4);
    list.Append(5);
    EXPECT_EQ(inserted.count(), 2);
    // Takes the first argument of the second signal: the value 5 went in at index 1.
    EXPECT_EQ(inserted.at(1).at(0).toInt(), 1);
    list.Clear();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(list.count(), 0u);
}

TEST(PropertyChanged, SubscribersAreCalledInOrderAndCanLeave)
{
    struct Sender {};
    ui::PropertyChangedEvent<Sender> event;
    Sender sender;
    QStringList seen;
    // The returned token is what unsubscribes this handler later; the second handler stays, so
    // "size" reaches it alone.
    const auto first = event.subscribe([&](Sender&, const ui::PropertyChangedEventArgs& e) { seen << "1" + e.PropertyName; });
    event.subscribe([&](Sender&, const ui::PropertyChangedEventArgs& e) { seen << "2" + e.PropertyName; });
    event.raise(sender, {"name"});
    event.unsubscribe(first);
    event.raise(sender, {"size"});
    EXPECT_EQ(seen, QStringList({"1name", "2name", "2size"}));
}

TEST(PropertyChanged, ConcurrentSubscriptionsKeepEveryHandler)
{
    struct Sender {};
    ui::PropertyChangedEvent<Sender> event;
    constexpr int kThreads = 8;
    constexpr int kEach = 300;
    std::atomic<int> calls{0};
    // Holds the threads until all eight have arrived, so their subscriptions really overlap.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                event.subscribe([&](Sender&, const ui::PropertyChangedEventArgs&) { ++calls; });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    Sender sender;
    EXPECT_NO_THROW(event.raise(sender, {"name"}));
    // Eight threads with 300 subscriptions make 2400 calls; a handler lost to a race would lower
    // the count.
    EXPECT_EQ(calls.load(), kThreads * kEach);
}
