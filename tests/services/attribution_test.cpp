/*
 * Tests the attribution client together with its queue on disk, using a fresh data folder for each
 * installation. Creating a client queues its automatic events, and with an endpoint set it also
 * tries to deliver them; events leave the queue when delivery succeeds and stay when it fails. The
 * network tests use local servers: a plain TCP listener that sees the raw connection, and HTTPS
 * servers that record requests. They also follow the developer secret, which may appear in the
 * authorization header to the client's own origin but not in logs, stored files or requests to
 * another origin.
 */
#include "child_process.h"
#include "https_test_server.h"
#include "platform/services/attribution_client.h"
#include "platform/services/attribution_queue.h"
#include "platform/services/https_endpoint.h"
#include "tests/support/temp_dir.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using services::attribution::AttributionClient;
using services::attribution::AttributionQueue;
using services::attribution::ClientOptions;

// A distinctive text, so that a search through logs, files and requests cannot match by accident.
const QString kSecret = QStringLiteral("Zk4-secret-never-shown");

// Leaves the endpoint unset, so a client made from these options sends nothing until a test adds
// one.
ClientOptions options(const QString& dataFolder)
{
    ClientOptions o;
    o.accountName = "abc";
    o.developerSecret = kSecret;
    o.packageName = "zip";
    o.installEventName = "zip-install";
    o.openEventName = "zip-open";
    o.dataFolder = dataFolder;
    return o;
}

QStringList names(const AttributionClient& client)
{
    QStringList result;
    for (const auto& event : client.queue().events()) {
        result << event.name;
    }
    return result;
}

TEST(Attribution, InstallIsQueuedOncePerInstallationAndOpenAtEveryStart)
{
    // Both clients share this folder, which is what makes them two starts of one installation.
    testsupport::TempDir data;
    {
        // The scope ends the first client before the second one loads the same queue.
        AttributionClient first(options(data.path()));
        EXPECT_EQ(names(first), (QStringList{"zip-install", "zip-open"}));
    }
    AttributionClient second(options(data.path()));
    EXPECT_EQ(names(second), (QStringList{"zip-install", "zip-open", "zip-open"}));

    // The flag decides about repeats: with false both calls are queued, with true the second is
    // dropped. That gives three new events after the first three.
    second.fire("zip-pintostart", false);
    second.fire("zip-pintostart", false);
    second.fire("zip-tour", true);
    second.fire("zip-tour", true);
    EXPECT_EQ(names(second).mid(3), (QStringList{"zip-pintostart", "zip-pintostart", "zip-tour"}));
}

TEST(Attribution, AutomaticEventsCanBeSwitchedOff)
{
    testsupport::TempDir data;
    ClientOptions o = options(data.path());
    o.fireAutomaticInstallEvent = false;
    o.fireAutomaticOpenEvent = false;
    AttributionClient client(o);
    EXPECT_TRUE(names(client).isEmpty());
}

TEST(AttributionQueue, IsBoundedAndDropsTheOldest)
{
    testsupport::TempDir dir;
    const QString file = dir.file("queue.json");
    {
        AttributionQueue queue(file, 5);
        // Eight events go into five places, so event-0 to event-2 are dropped and event-3 becomes
        // the oldest.
        for (int i = 0; i < 8; ++i) {
            queue.append(QString("event-%1").arg(i));
        }
        ASSERT_EQ(queue.events().size(), 5);
        EXPECT_EQ(queue.events().front().name, "event-3");
    }
    AttributionQueue reloaded(file, 5);
    ASSERT_EQ(reloaded.events().size(), 5);
    EXPECT_EQ(reloaded.events().back().name, "event-7");
    reloaded.remove({reloaded.events().front().id});
    // A new queue on the same file already starts at event-4, so a removal is written out at once
    // and not kept in memory alone.
    EXPECT_EQ(AttributionQueue(file, 5).events().front().name, "event-4");
}

TEST(AttributionQueue, ADamagedFileGivesAnEmptyQueue)
{
    testsupport::TempDir dir;
    // The JSON stops in the middle of an object, as after an interrupted write.
    const QString file = dir.write("queue.json", "[{\"id\": \"1\", \"name\":");
    AttributionQueue queue(file);
    EXPECT_TRUE(queue.events().isEmpty());
    queue.append("zip-open");
    // Appending after the damage writes a readable file again, holding just the new event.
    EXPECT_EQ(AttributionQueue(file).events().size(), 1);
}

// Nothing goes out without an endpoint, and an http address is no endpoint:
// a local server sees no connection and the events stay queued.
TEST(Attribution, NothingIsSentWithoutAnHttpsEndpoint)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString plain = QString("http://127.0.0.1:%1/events").arg(server.serverPort());
    for (const QString& configured : {QString(), plain}) {
        testsupport::TempDir data;
        ClientOptions o = options(data.path());
        o.endpoint = services::httpsEndpoint(configured, "attribution");
        AttributionClient client(o);
        // Runs the event loop for a while, so that a delivery started in error would have time to
        // connect.
        QTest::qWait(200);
        EXPECT_FALSE(client.deliveryInFlight());
        EXPECT_FALSE(server.hasPendingConnections()) << configured.toStdString();
        // The two are the automatic install and open events.
        EXPECT_EQ(client.queue().events().size(), 2);
    }
}

// With an https endpoint the client connects and starts TLS; when delivery
// fails the events stay queued. The secret shows up in no log line and in no
// file the client wrote.
TEST(Attribution, DeliveryGoesOverTlsAndTheSecretIsNeverLoggedOrStored)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    testsupport::TempDir data;
    ClientOptions o = options(data.path());
    o.endpoint = services::httpsEndpoint(QString("https://127.0.0.1:%1/events").arg(server.serverPort()), "attribution");
    ASSERT_TRUE(o.endpoint.has_value());

    // Qt takes the message handler as a plain function pointer, so the lambda cannot capture and
    // needs a static list. The list outlives the test body, hence the clearing.
    static QStringList logged;
    logged.clear();
    // Installed before the client exists, so that what it logs while being constructed is captured
    // too.
    const auto previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    AttributionClient client(o);
    QSignalSpy finished(&client, &AttributionClient::deliveryFinished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
    QTcpSocket* socket = server.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->bytesAvailable() > 0; }, 10000));
    const QByteArray hello = socket->readAll();
    // A TLS handshake record, not plain HTTP.
    ASSERT_FALSE(hello.isEmpty());
    EXPECT_EQ(static_cast<unsigned char>(hello.at(0)), 0x16);
    EXPECT_FALSE(hello.contains(kSecret.toUtf8()));
    // Plain text in answer to a TLS hello is no valid record, so the handshake fails, although the
    // text itself reads like a success.
    socket->write("HTTP/1.1 200 OK\r\n\r\n");
    socket->flush();
    socket->close();
    // The signal may have fired already, and wait() reacts just to a new one, so the spy is
    // checked first.
    ASSERT_TRUE(!finished.isEmpty() || finished.wait(15000));
    qInstallMessageHandler(previous);

    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_EQ(client.queue().events().size(), 2);
    // Guards the loop below, which would pass without testing anything if no line had been
    // captured.
    EXPECT_FALSE(logged.isEmpty());
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(kSecret)) << line.toStdString();
    }
    QDirIterator files(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        EXPECT_FALSE(testsupport::readAll(files.next()).contains(kSecret.toUtf8())) << files.filePath().toStdString();
    }
}

// The secret rides in the authorization header, which a followed redirect
// carries along: the client follows redirects within its endpoint's origin
// only.
TEST(Attribution, TheSecretFollowsNoRedirectToAnotherOrigin)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    // Has to exist before the other server, whose redirect carries this one's port.
    servicestest::HttpsTestServer elsewhere([&](const QByteArray&) { return ok; });
    const QByteArray away = elsewhere.url("/collect").toUtf8();
    // /events sends the client to another origin (another port), /stay to a
    // path of its own.
    servicestest::HttpsTestServer endpoint([&](const QByteArray& request) {
        if (request.startsWith("POST /moved ")) {
            return ok;
        }
        // The redirect from /stay is a bare path, which resolves to the same host and port; the
        // other names a full address.
        const QByteArray target = request.startsWith("POST /stay ") ? QByteArray("/moved") : away;
        // Status 307 keeps the method and body, so the followed request is a POST again and
        // matches the /moved case above.
        return "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n";
    });

    // To another origin: not followed, so nothing reaches it and the events stay queued.
    {
        testsupport::TempDir data;
        ClientOptions o = options(data.path());
        o.endpoint = services::httpsEndpoint(endpoint.url("/events"), "attribution");
        AttributionClient client(o);
        QSignalSpy finished(&client, &AttributionClient::deliveryFinished);
        ASSERT_TRUE(!finished.isEmpty() || finished.wait(15000));
        QTest::qWait(200);
        // Two events are queued but one request arrives, so the refused redirect ends the round
        // instead of being repeated for the second event.
        EXPECT_EQ(endpoint.requests().size(), 1);
        EXPECT_TRUE(elsewhere.requests().isEmpty()) << elsewhere.requests().value(0).toStdString();
        EXPECT_FALSE(finished.at(0).at(0).toBool());
        EXPECT_EQ(client.queue().events().size(), 2);
    }
    // Within the origin it is followed and delivers.
    {
        testsupport::TempDir data;
        ClientOptions o = options(data.path());
        o.endpoint = services::httpsEndpoint(endpoint.url("/stay"), "attribution");
        AttributionClient client(o);
        QSignalSpy finished(&client, &AttributionClient::deliveryFinished);
        // Waits for the queue to empty rather than for one signal, since both events have to get
        // through.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.queue().events().isEmpty(); }, 15000));
        ASSERT_FALSE(finished.isEmpty());
        EXPECT_TRUE(finished.at(0).at(0).toBool());
        const QList<QByteArray> followed = endpoint.requests().mid(1);
        // Skips the one request of the first block. Each of the two events then takes two
        // requests, /stay and /moved, which makes four, and the second of them is a followed one.
        ASSERT_EQ(followed.size(), 4);
        EXPECT_TRUE(followed.at(1).startsWith("POST /moved "));
        EXPECT_TRUE(followed.at(1).contains("Authorization: Bearer " + kSecret.toUtf8()));
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

} // namespace
