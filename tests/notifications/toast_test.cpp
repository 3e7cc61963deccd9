// Toasts: their XML payload, the desktop notification they become, and their
// activation from the notification service.

#include "platform/notifications/desktop_notifications.h"
#include "platform/notifications/package_assets.h"
#include "platform/notifications/toast_notification.h"
#include "tests/support/fake_desktop.h"
#include "tests/support/private_bus.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace notifications;

namespace {

// Takes a toast from its XML text to the user's click: XmlDocument parses the payload, a notifier
// turns it into a call on a fake desktop's notification service, and signals emitted by that
// service come back as Activated handlers. The bus environment is registered while globals are
// initialized, so GoogleTest sets it up before the first test and owns it afterwards. Calls,
// replies and activations arrive asynchronously, so the tests poll with the event loop running.
// The last test uses no fixture, starts no service and watches the log instead.
const auto* const kBus = ::testing::AddGlobalTestEnvironment(new testsupport::PrivateBusEnvironment);

// The tests expect the first text as the summary, the second as the body and the image address as
// a local file path.
const QString kPayload = QStringLiteral(
    "<toast><visual><binding template=\"ToastGeneric\"><text>Done</text><text>Zip Velmor has finished.</text>"
    "<image placement=\"AppLogoOverride\" src=\"ms-appx:///Assets/Square44x44Logo.png\"/></binding></visual></toast>");

// Each call parses a document of its own, so two toasts made from the same payload share no nodes.
// A payload that is not well-formed throws here, before there is a toast to show.
std::shared_ptr<ToastNotification> toastOf(const QString& payload)
{
    auto document = std::make_shared<XmlDocument>();
    document->LoadXml(payload);
    return std::make_shared<ToastNotification>(document);
}

// ---- XML documents ----------------------------------------------------------

class NotWellFormed : public ::testing::TestWithParam<const char*> {};

TEST_P(NotWellFormed, LoadXmlFails)
{
    XmlDocument document;
    EXPECT_THROW(document.LoadXml(QString::fromUtf8(GetParam())), XmlError);
}

// Each text breaks one rule of XML: no root at all, bare text, an element left open, a mismatched
// end tag, a raw ampersand, a repeated attribute, and two roots.
INSTANTIATE_TEST_SUITE_P(Texts, NotWellFormed,
                         ::testing::Values("", "plain text", "<toast>", "<a></b>", "<a>&</a>", "<a x='1' x='2'/>",
                                           "<a/><b/>"));

TEST(XmlDocumentTest, ElementsComeInDocumentOrderAndTakeTextAsItIs)
{
    XmlDocument document;
    document.LoadXml(QStringLiteral("<tile><binding><text hint='1'>one</text><group><text>two</text></group>"
                                    "</binding><text>three</text></tile>"));
    const XmlNodeList texts = document.GetElementsByTagName(QStringLiteral("text"));
    // The nested "two" counts as well as the two shallower texts. The assertion is fatal because
    // the lines below index the list.
    ASSERT_EQ(texts.Length(), 3u);
    EXPECT_EQ(texts.Item(0).InnerText(), QStringLiteral("one"));
    EXPECT_EQ(texts.Item(1).InnerText(), QStringLiteral("two"));
    EXPECT_EQ(texts.Item(2).InnerText(), QStringLiteral("three"));
    EXPECT_EQ(texts.Item(0).GetAttribute(QStringLiteral("hint")), QStringLiteral("1"));
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_THROW(texts.Item(3), std::out_of_range);

    // A node is a handle into the document, not a copy: a fresh query on the next line has to see
    // the new text.
    texts.Item(1).setInnerText(QStringLiteral("<b>A & B</b>"));
    EXPECT_EQ(document.GetElementsByTagName(QStringLiteral("text")).Item(1).InnerText(), QStringLiteral("<b>A & B</b>"));
    // Only the opening angle bracket and the ampersand are escaped; the closing bracket may stand
    // as it is in XML text.
    EXPECT_TRUE(document.GetXml().contains(QStringLiteral("&lt;b>A &amp; B&lt;/b>")));
    // No b element may appear, which shows that the string was stored as text and not parsed as
    // markup.
    EXPECT_EQ(document.GetElementsByTagName(QStringLiteral("b")).Length(), 0u);
}

// ---- Package images ---------------------------------------------------------

TEST(PackageAssetsTest, AnEmbeddedImageIsCopiedOnceIntoTheCache)
{
    const QString file = localFileOf(QStringLiteral("ms-appx:///Assets/Square44x44Logo.png"));
    ASSERT_FALSE(file.isEmpty());
    // The notification service is a separate process on a real desktop and cannot read Qt
    // resources, so the image needs a path on disk.
    EXPECT_TRUE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    QFile embedded(QStringLiteral(":/Assets/Square44x44Logo.png"));
    ASSERT_TRUE(embedded.open(QIODevice::ReadOnly));
    EXPECT_EQ(testsupport::readAll(file), embedded.readAll());
    EXPECT_EQ(localFileOf(QStringLiteral("ms-appx:///Assets/Square44x44Logo.png")), file);
}

TEST(PackageAssetsTest, AddressesOutsideTheAssetsNameNothing)
{
    // Each address fails for its own reason: climbing out of the folder, a missing image, a file
    // outside Assets, a named host, a web scheme, a plain path that does not exist, and nothing at
    // all.
    for (const char* address : {"ms-appx:///Assets/../../etc/passwd", "ms-appx:///Assets/missing.png",
                                "ms-appx:///MainPage.ui", "ms-appx://other/Assets/Square44x44Logo.png",
                                "https://example.org/Assets/Square44x44Logo.png", "/no/such/file.png", ""}) {
        EXPECT_EQ(localFileOf(QLatin1String(address)), QString()) << address;
    }
}

// ---- The desktop notification -----------------------------------------------

class ToastTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test waits for a service
    // that did not start.
    void SetUp() override { ASSERT_TRUE(desktop.serveNotifications()); }

    // Waits for at least count calls but returns the latest one; a test that needs an earlier call
    // indexes the list itself.
    const testsupport::NotifyCall& shown(std::size_t count = 1)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.notifications.calls.size() >= count; }, 10000));
        return desktop.notifications.calls.back();
    }

    testsupport::FakeDesktop desktop;
};

TEST_F(ToastTest, ThePayloadBecomesANotificationWithADefaultActionAndTheAppsEntry)
{
    ToastNotificationManager::CreateToastNotifier()->Show(toastOf(kPayload));
    const testsupport::NotifyCall& call = shown();
    EXPECT_EQ(call.summary, QStringLiteral("Done"));
    EXPECT_EQ(call.body, QStringLiteral("Zip Velmor has finished."));
    EXPECT_EQ(call.appIcon, localFileOf(QStringLiteral("ms-appx:///Assets/Square44x44Logo.png")));
    // localFileOf gives an empty string on failure, so the comparison above would also hold if
    // both sides had failed.
    EXPECT_FALSE(call.appIcon.isEmpty());
    ASSERT_GE(call.actions.size(), 2);
    EXPECT_EQ(call.actions[0], QStringLiteral("default"));
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("org.velmor.Velmor"));
    // In the desktop notification protocol 0 replaces nothing, and the -1 below leaves the timeout
    // to the service.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.expireTimeout, -1);
}

TEST_F(ToastTest, EachToastIsANewNotification)
{
    auto notifier = ToastNotificationManager::CreateToastNotifier();
    notifier->Show(toastOf(kPayload));
    notifier->Show(toastOf(kPayload));
    shown(2);
    EXPECT_EQ(desktop.notifications.calls[0].replacesId, 0u);
    EXPECT_EQ(desktop.notifications.calls[1].replacesId, 0u);
    EXPECT_NE(desktop.notifications.calls[0].id, desktop.notifications.calls[1].id);
}

// The payload is well-formed and has a binding; only the text is missing.
TEST_F(ToastTest, APayloadWithoutTextIsRefused)
{
    EXPECT_THROW(ToastNotificationManager::CreateToastNotifier()->Show(
                     toastOf(QStringLiteral("<toast><visual><binding template='ToastGeneric'/></visual></toast>"))),
                 XmlError);
}

TEST_F(ToastTest, TheDefaultActionRaisesActivatedOnAThreadOfItsOwn)
{
    auto first = toastOf(kPayload);
    auto second = toastOf(kPayload);
    // Atomic because the handlers run on another thread while this one polls.
    std::atomic<int> firstActivations{0};
    std::atomic<int> secondActivations{0};
    std::atomic<QThread*> thread{nullptr};
    first->addActivated([&](const std::shared_ptr<ToastNotification>& sender, const std::any&) {
        EXPECT_EQ(sender.get(), first.get());
        thread = QThread::currentThread();
        ++firstActivations;
    });
    second->addActivated([&](const std::shared_ptr<ToastNotification>&, const std::any&) { ++secondActivations; });
    auto notifier = ToastNotificationManager::CreateToastNotifier();
    notifier->Show(first);
    notifier->Show(second);
    shown(2);
    QTest::qWait(50);  // the service's replies carry the ids

    // Neither a different action key nor an id that belongs to no toast may activate anything.
    // Both are sent ahead of the real click, so a wrong match would raise a counter checked below.
    emit desktop.notifications.ActionInvoked(desktop.notifications.calls[0].id, QStringLiteral("other-action"));
    emit desktop.notifications.ActionInvoked(999, QStringLiteral("default"));
    desktop.notifications.invokeDefault(desktop.notifications.calls[0].id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstActivations.load() == 1; }, 10000));
    // The wait above ends at the first activation; this pause gives a second or misrouted one time
    // to arrive.
    QTest::qWait(100);
    EXPECT_EQ(firstActivations.load(), 1);
    EXPECT_EQ(secondActivations.load(), 0);
    // Without this check a handler that never ran would pass the next line, since null also
    // differs from the current thread.
    EXPECT_NE(thread.load(), nullptr);
    EXPECT_NE(thread.load(), QThread::currentThread());
}

// ---- No notification service --------------------------------------------------

QtMessageHandler previousHandler = nullptr;
std::atomic<int> droppedLines{0};

// Counts matching lines only and passes every message on, so the test log stays complete. The
// category is tested for null before it is compared.
void countDropped(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("velmor.notifications") &&
        message.contains(QLatin1String("dropped"))) {
        ++droppedLines;
    }
    previousHandler(type, context, message);
}

TEST(ToastWithoutServiceTest, IsDroppedQuietlyWithOneLogLine)
{
    previousHandler = qInstallMessageHandler(countDropped);
    EXPECT_NO_THROW(ToastNotificationManager::CreateToastNotifier()->Show(toastOf(kPayload)));
    EXPECT_TRUE(QTest::qWaitFor([] { return droppedLines.load() > 0; }, 10000));
    // Leaves time for a second line to show up, since exactly one is expected.
    QTest::qWait(100);
    qInstallMessageHandler(previousHandler);
    EXPECT_EQ(droppedLines.load(), 1);
}

} // namespace
