/*
 * Starts a child process in a private home, lets it fail in a chosen way, and then judges it from
 * the outside by its exit state and by the report files left in that home. Each test has a
 * ChildHome of its own, so its report count starts at zero and grows with every run in the same
 * home.
 */
#include "child_process.h"
#include "platform/services/crash_report.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

using servicestest::ChildHome;
using servicestest::runChild;

QStringList reports(const ChildHome& home)
{
    return services::crash::listReports(home.state("crashes"));
}

TEST(CrashReports, AnErrorOfATaskNobodyAwaitsIsRecordedAndTheAppGoesOn)
{
    ChildHome home;
    const auto result = runChild(home, {"unawaited-task-throws"});
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList written = reports(home);
    ASSERT_EQ(written.size(), 1);
    const QByteArray report = testsupport::readAll(written.first());
    EXPECT_TRUE(report.contains("kind: unobserved-task-error")) << report.toStdString();
    EXPECT_TRUE(report.contains("boom in a task nobody awaits"));
    EXPECT_TRUE(report.contains("app-id: 0123456789abcdef0123456789abcdef"));
}

// The first field is both the child's second argument and the name of the generated test, so it
// must be unique and made of characters that a test name allows.
struct FatalCase {
    const char* how;
    const char* expected;
};

void PrintTo(const FatalCase& value, std::ostream* os)
{
    *os << '"' << value.how << '"';
}

class FatalEnd : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalEnd, WritesOneReportAndTheProcessStillDies)
{
    ChildHome home;
    const auto result = runChild(home, {"crash", GetParam().how});
    // A sanitizer build turns a fault into its own report and exit code.
    EXPECT_TRUE(result.crashed || result.exitCode != 0);
    const QStringList written = reports(home);
    ASSERT_EQ(written.size(), 1) << result.err.toStdString();
    const QByteArray report = testsupport::readAll(written.first());
    // The signal cases hold two lines joined by a newline, so the signal line has to follow the
    // kind line directly.
    EXPECT_TRUE(report.contains(GetParam().expected)) << report.toStdString();
    EXPECT_TRUE(report.startsWith("velmor crash report\napp-id: 0123456789abcdef0123456789abcdef\n"));
}

INSTANTIATE_TEST_SUITE_P(Table, FatalEnd,
                         ::testing::Values(FatalCase{"segv", "kind: signal\nsignal: 11 (SIGSEGV)"},
                                           FatalCase{"abort", "kind: signal\nsignal: 6 (SIGABRT)"},
                                           FatalCase{"bus", "kind: signal\nsignal: 7 (SIGBUS)"},
                                           FatalCase{"exception", "kind: unhandled-exception"}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST(CrashReports, AreKeptWhenNoHttpsEndpointTakesThem)
{
    ChildHome home;
    runChild(home, {"crash", "abort"});
    ASSERT_EQ(reports(home).size(), 1);

    // The server listens on a free port and does not speak TLS, so an https upload can connect but
    // not complete.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto result = runChild(home, {"unawaited-task-throws"},
                                 {{"VELMOR_CRASH_ENDPOINT", QString("http://127.0.0.1:%1/").arg(server.serverPort())}});
    EXPECT_EQ(result.exitCode, 0);
    // The child has already ended, so a connection it made would be waiting by now and a short
    // timeout is enough.
    EXPECT_FALSE(server.waitForNewConnection(100));
    // One report from the abort and one from this run's task error make two.
    EXPECT_EQ(reports(home).size(), 2);

    // An https endpoint is contacted at the next start; an upload that does
    // not complete keeps the reports.
    runChild(home, {"unawaited-task-throws"},
             {{"VELMOR_CRASH_ENDPOINT", QString("https://127.0.0.1:%1/").arg(server.serverPort())}});
    EXPECT_TRUE(server.waitForNewConnection(5000));
    // The third run adds its own report to the two that were kept.
    EXPECT_EQ(reports(home).size(), 3);
}

} // namespace
