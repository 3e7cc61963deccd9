#include "tests/support/temp_dir.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// The built program, run as a user would run it twice, in a session of its own.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"runtime", "config", "data", "state", "work"}) {
            ASSERT_TRUE(QDir().mkpath(home.file(name)));
        }
        // The XDG rules ask for a runtime folder that only its owner can use.
        QFile::setPermissions(home.file("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_RUNTIME_DIR", home.file("runtime"));
        env.insert("XDG_CONFIG_HOME", home.file("config"));
        env.insert("XDG_DATA_HOME", home.file("data"));
        env.insert("XDG_STATE_HOME", home.file("state"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The test waits for lines of this debug category, so it is switched on.
        env.insert("QT_LOGGING_RULES", "velmor.activation.debug=true");
        env.insert("VELMOR_DEPLOYMENT_FILE", home.file("none.ini"));
        env.insert("VELMOR_CRASH_ENDPOINT", "");
        env.insert("VELMOR_ATTRIBUTION_ENDPOINT", "");
    }

    void start(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.file("work"));
        process.start(QStringLiteral(VELMOR_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(30000));
    }

    // Runs a later process to its end; its exit code.
    int runLater(const QStringList& arguments)
    {
        QProcess later;
        start(later, arguments);
        // A process that did not start ends up here too, because a failed assertion in start
        // leaves only start. The -1 for a hang or a crash cannot be taken for the expected 0 or 2.
        if (!later.waitForFinished(60000)) {
            later.kill();
            later.waitForFinished();
            return -1;
        }
        return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
    }

    bool waitForLine(QProcess& process, const QByteArray& line)
    {
        return QTest::qWaitFor(
            [&] {
                // Output is added to all that came before, so a line split between two reads is
                // still found. Earlier lines match too, so each wait needs text that has not
                // appeared yet.
                log += process.readAllStandardError();
                return log.contains(line);
            },
            30000);
    }

    testsupport::TempDir home;
    QProcessEnvironment env;
    QByteArray log;
};

TEST_F(TwoProcesses, TheSecondHandsItsActivationToTheFirstAndExits)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForLine(first, "activation: launch arguments=\"\" prelaunch=false")) << log.toStdString();

    const QString archive = home.write("work/one.zip", "PK");
    // Both names are relative to the work folder, yet the first process must log full paths, even
    // for missing.rar, which does not exist.
    EXPECT_EQ(runLater({"one.zip", "missing.rar"}), 0);
    const QByteArray expected =
        "activation: file " + QFile::encodeName(archive) + " " + QFile::encodeName(home.file("work/missing.rar"));
    EXPECT_TRUE(waitForLine(first, expected)) << log.toStdString();

    EXPECT_EQ(runLater({"velmor:open"}), 0);
    EXPECT_TRUE(waitForLine(first, "activation: protocol velmor:open")) << log.toStdString();
    EXPECT_EQ(runLater({"--arguments", "lastfolder"}), 0);
    EXPECT_TRUE(waitForLine(first, "activation: launch arguments=\"lastfolder\"")) << log.toStdString();

    // A command line that makes no sense is refused where it was typed.
    EXPECT_EQ(runLater({"--no-such-option"}), 2);

    // SIGTERM ends the session: suspension, then a clean exit.
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
    // Output written during shutdown is collected here, because the checks below need it.
    log += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("suspending"));
    EXPECT_FALSE(log.contains("unhandled error")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(home.file("runtime/velmor/instance")));
}

// The running instance is stopped (as when its UI thread is stuck in a long
// synchronous call) for longer than the hand-over's timeout. A later process
// waits for it instead of opening a window of its own, and the activation is
// acted on once; a message whose sender gave up meanwhile is dropped.
TEST_F(TwoProcesses, AHandOverToABusyInstanceIsWaitedForAndActedOnOnce)
{
    QProcess first;
    start(first, {});
    ASSERT_TRUE(waitForLine(first, "activation: launch arguments=\"\" prelaunch=false")) << log.toStdString();
    const QString kept = home.write("work/kept.zip", "PK");
    home.write("work/abandoned.zip", "PK");

    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    QProcess abandoned;
    QProcess later;
    start(abandoned, {"abandoned.zip"});
    start(later, {"kept.zip"});
    QByteArray abandonedLog;
    QByteArray laterLog;
    const bool bothWaiting = QTest::qWaitFor(
        [&] {
            abandonedLog += abandoned.readAllStandardError();
            laterLog += later.readAllStandardError();
            return abandonedLog.contains("is busy; waiting") && laterLog.contains("is busy; waiting");
        },
        30000);
    abandoned.kill();
    abandoned.waitForFinished();
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    ASSERT_TRUE(bothWaiting) << abandonedLog.toStdString() << laterLog.toStdString();

    ASSERT_TRUE(later.waitForFinished(30000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0) << laterLog.toStdString();
    const QByteArray expected = "activation: file " + QFile::encodeName(kept);
    EXPECT_TRUE(waitForLine(first, expected)) << log.toStdString();
    EXPECT_TRUE(waitForLine(first, "dropping an activation whose sender gave up waiting")) << log.toStdString();
    QTest::qWait(500);
    log += first.readAllStandardError();
    EXPECT_EQ(log.count(expected), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("abandoned.zip")) << log.toStdString();

    first.terminate();
    ASSERT_TRUE(first.waitForFinished(30000));
}

} // namespace
