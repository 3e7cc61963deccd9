/*
 * Exercises both ends of the hand-over between processes: the byte format that HandoverMessage
 * encodes and decodes, and the SingleInstance that either listens in a folder or passes its
 * message to the one already listening there. The test thread owns the listening instance, while a
 * later process is played by a second SingleInstance on a worker thread or by a bare QLocalSocket.
 * The listener answers only while the test thread turns its event loop, so the tests choose when
 * it may react. Deliveries are counted by a QSignalSpy set up once handOverOrListen has returned
 * Primary.
 */
#include "platform/appmodel/handover_message.h"
#include "platform/appmodel/single_instance.h"
#include "platform/storage/file_names.h"
#include "tests/support/temp_dir.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <future>

#include <sys/stat.h>

namespace {

using appmodel::HandoverMessage;
using appmodel::SingleInstance;

// Lays out four magic bytes, the payload size as a 32-bit big-endian number, then the payload. The
// 21-byte payload {"cwd":"/","args":[]} gets the length bytes 00 00 00 15 and makes a message of
// 29 bytes. Exactly four bytes are read from magic, so it must point to at least that many.
QByteArray frame(const QByteArray& payload, const char* magic = "VLM1")
{
    QByteArray message(magic, 4);
    char length[4];
    qToBigEndian(static_cast<quint32>(payload.size()), length);
    return message + QByteArray(length, 4) + payload;
}

// A later process's side, on a thread of its own: its hand-over blocks while
// the running instance answers from this thread's event loop.
SingleInstance::Outcome handOverFromElsewhere(const QString& folder, const HandoverMessage& message)
{
    // The captures are copies, and the later instance is built and destroyed inside the worker, so
    // that QObject belongs to the thread that uses it.
    auto outcome = std::async(std::launch::async, [folder, message] {
        SingleInstance later(folder);
        return later.handOverOrListen(message);
    });
    // A wait of zero only polls the future, and qWaitFor processes events between polls. Calling
    // get() at once would block the very loop the worker is waiting on.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    return outcome.get();
}

TEST(HandoverMessage, RoundTripsWorkFolderAndArguments)
{
    // The arguments include a space, a bare "--", a colon and a non-ASCII letter: none may be
    // split, dropped or taken as an option on the way.
    const HandoverMessage message{"/home/u/Downloads", {"a b.zip", "--", "velmor:x", QString::fromUtf8("ü.rar")}};
    const auto decoded = HandoverMessage::decode(message.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->workDir, message.workDir);
    EXPECT_EQ(decoded->arguments, message.arguments);
}

// A file name whose bytes are not UTF-8 reaches the running instance unchanged.
TEST(HandoverMessage, RoundTripsPathsThatAreNotUtf8)
{
    // A lone 0xE9 followed by an ASCII letter is not valid UTF-8. The name becomes text through
    // fileNameText and is compared as bytes after fileNameBytes has reversed that, which shows a
    // loss that two equally damaged strings would hide.
    const QString latin1 = storage::fileNameText(QByteArray("/home/u/Pr\xe9sentation"));
    const HandoverMessage message{latin1, {storage::fileNameText(QByteArray("caf\xe9.zip")), "plain.zip"}};
    const auto decoded = HandoverMessage::decode(message.encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(storage::fileNameBytes(decoded->workDir), QByteArray("/home/u/Pr\xe9sentation"));
    ASSERT_EQ(decoded->arguments.size(), 2);
    EXPECT_EQ(storage::fileNameBytes(decoded->arguments[0]), QByteArray("caf\xe9.zip"));
    EXPECT_EQ(decoded->arguments[1], "plain.zip");
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

// googletest finds this overload by argument-dependent lookup; without it a failing case would be
// shown as a dump of the struct's raw bytes.
void PrintTo(const MalformedCase& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

const MalformedCase kMalformed[] = {
    {"WrongMagic", frame(R"({"cwd":"/","args":[]})", "XLM1")},
    {"EmptyPayload", frame("")},
    {"LengthBeyondTheBound", QByteArray("VLM1\x7f\xff\xff\xff", 8) + "{}"},
    {"NotJson", frame("cwd=/ args=x")},
    {"JsonArray", frame(R"(["/", []])")},
    {"MissingWorkFolder", frame(R"({"args":[]})")},
    {"RelativeWorkFolder", frame(R"({"cwd":"home","args":[]})")},
    {"ArgumentNotAString", frame(R"({"cwd":"/","args":[1]})")},
    {"ExtraField", frame(R"({"cwd":"/","args":[],"run":"rm"})")},
    {"NulInArgument", frame(QByteArray(R"({"cwd":"/","args":["a\u0000b"]})"))},
    {"InvalidUtf8", frame(QByteArray("{\"cwd\":\"/\",\"args\":[\"\xff\xfe\"]}"))},
    {"TrailingBytes", frame(R"({"cwd":"/","args":[]})") + "x"},
};

class MalformedMessage : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedMessage, IsRefusedByTheDecoder)
{
    EXPECT_FALSE(HandoverMessage::decode(GetParam().bytes).has_value());
}

// The running instance drops it, says so in the log, and still takes the next
// good message.
TEST_P(MalformedMessage, IsDroppedByTheRunningInstance)
{
    testsupport::TempDir dir;
    SingleInstance instance(dir.file("run"));
    ASSERT_EQ(instance.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    QSignalSpy received(&instance, &SingleInstance::messageReceived);

    static QStringList logged;
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture and the
    // list has to be static. It outlives each case, hence the clear.
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    QLocalSocket bad;
    bad.connectToServer(instance.socketPath());
    ASSERT_TRUE(bad.waitForConnected(5000));
    bad.write(GetParam().bytes);
    bad.flush();
    // This wait also turns the loop in which the instance reads the bytes; its closing of the
    // connection is the sign that it refused them.
    const bool closed = QTest::qWaitFor([&] { return bad.state() == QLocalSocket::UnconnectedState; }, 5000);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(closed);
    EXPECT_EQ(received.count(), 0);
    EXPECT_TRUE(logged.filter("dropping").size() == 1) << logged.join('\n').toStdString();

    EXPECT_EQ(handOverFromElsewhere(dir.file("run"), {"/tmp", {"x.zip"}}), SingleInstance::Outcome::HandedOver);
    // wait() notices only signals emitted after it is called. The message may have arrived while
    // the hand-over was being polled, so the count is checked first.
    ASSERT_TRUE(!received.isEmpty() || received.wait(5000));
    EXPECT_EQ(received.at(0).at(0).value<HandoverMessage>().arguments, QStringList{"x.zip"});
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedMessage, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstance, SecondProcessHandsOverAndTheFolderIsPrivate)
{
    testsupport::TempDir dir;
    SingleInstance first(dir.file("run"));
    ASSERT_EQ(first.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("run")).constData(), &st), 0);
    // The mask removes the file-type bits and leaves the permissions: everything for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(handOverFromElsewhere(dir.file("run"), {"/work", {"--arguments", "lastfolder"}}),
              SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(!received.isEmpty() || received.wait(5000));
    const auto message = received.at(0).at(0).value<HandoverMessage>();
    EXPECT_EQ(message.workDir, "/work");
    EXPECT_EQ(message.arguments, (QStringList{"--arguments", "lastfolder"}));
}

// The running instance is busy (its thread stays away from the event loop)
// for longer than the later process's timeout: the later one waits for the
// answer instead of running on its own, and the message arrives once.
TEST(SingleInstance, ALaterProcessWaitsForABusyInstancePastItsTimeout)
{
    testsupport::TempDir dir;
    SingleInstance first(dir.file("run"));
    ASSERT_EQ(first.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    // The helper handOverFromElsewhere would turn the loop straight away, so the worker is started
    // directly here.
    auto outcome = std::async(std::launch::async, [folder = dir.file("run")] {
        SingleInstance later(folder);
        return later.handOverOrListen({"/tmp", {"x.zip"}}, 200);
    });
    // This blocks for 1500 ms without processing events, well past the later instance's 200 ms. A
    // timeout status means that the worker is still waiting.
    EXPECT_EQ(outcome.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    EXPECT_EQ(outcome.get(), SingleInstance::Outcome::HandedOver);
    ASSERT_TRUE(!received.isEmpty() || received.wait(5000));
    // A second delivery would come through the loop, so it gets another 100 ms to show up before
    // the count.
    QTest::qWait(100);
    EXPECT_EQ(received.count(), 1);
}

// A later process that stopped waiting (here: closed its end) before the
// running instance read its message may be acting on it itself.
TEST(SingleInstance, AMessageWhoseSenderGaveUpIsDropped)
{
    testsupport::TempDir dir;
    SingleInstance first(dir.file("run"));
    ASSERT_EQ(first.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    QSignalSpy received(&first, &SingleInstance::messageReceived);

    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    QLocalSocket gone;
    gone.connectToServer(first.socketPath());
    ASSERT_TRUE(gone.waitForConnected(5000));
    gone.write(HandoverMessage{"/tmp", {"x.zip"}}.encode());
    // The socket's own blocking wait does not run the instance's handlers, so the whole message is
    // sent and the sender gone before the instance can read it.
    ASSERT_TRUE(gone.waitForBytesWritten(5000));
    gone.abort();
    // The absence of a signal cannot be awaited, so the loop runs for a fixed time in which the
    // instance finds and drops the message.
    QTest::qWait(500);
    qInstallMessageHandler(previous);
    EXPECT_EQ(received.count(), 0);
    EXPECT_EQ(logged.filter("gave up").size(), 1) << logged.join('\n').toStdString();
}

TEST(SingleInstance, AStaleSocketLeftByADeadProcessIsTakenOver)
{
    testsupport::TempDir dir;
    {
        SingleInstance dead(dir.file("run"));
        ASSERT_EQ(dead.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    }
    // A file where the socket was, as a killed process leaves it.
    dir.write("run/instance", "");
    // The path exists but nothing listens behind it, so the new instance has to replace it and
    // become Primary.
    SingleInstance next(dir.file("run"));
    EXPECT_EQ(next.handOverOrListen({"/", {}}, 500), SingleInstance::Outcome::Primary);
}

TEST(SingleInstance, AFolderOthersCanEnterIsMadePrivate)
{
    testsupport::TempDir dir;
    // The mode is set by a separate chmod because the umask would trim whatever mode the folder is
    // created with.
    ASSERT_TRUE(QDir().mkpath(dir.file("run")));
    ::chmod(QFile::encodeName(dir.file("run")).constData(), 0777);
    SingleInstance instance(dir.file("run"));
    ASSERT_EQ(instance.handOverOrListen({"/", {}}), SingleInstance::Outcome::Primary);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.file("run")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
