/*
 * Checks what starting the app's services leaves behind: settings, the queue of attribution
 * events, the engagement log and the console output. Most tests run one scenario in a child
 * process and then read its files, because the services live in process-wide state that a second
 * test could not start afresh. Running the child twice in one ChildHome stands for a restart of
 * the same installation. The last test works on the static fields of this process directly.
 */
#include "child_process.h"
#include "common/globals.h"
#include "platform/settings/property_set.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using servicestest::ChildHome;
using servicestest::queuedEventNames;
using servicestest::runChild;

// A new PropertySet is made for every lookup, so the answer comes from the file as the child left
// it and not from an earlier read.
std::optional<QString> setting(const ChildHome& home, const QString& key)
{
    return settings::PropertySet(home.config("settings.json")).Lookup(key);
}

QList<QByteArray> engagementEvents(const ChildHome& home)
{
    QList<QByteArray> events;
    // The log holds one JSON object per line. Splitting leaves an empty piece after the last
    // newline, which is skipped; a line that does not parse yields an empty name and so fails the
    // comparison.
    for (const QByteArray& line : testsupport::readAll(home.state("store-engagement.log")).split('\n')) {
        if (!line.isEmpty()) {
            events << QJsonDocument::fromJson(line).object().value("event").toString().toUtf8();
        }
    }
    return events;
}

// Two starts of one installation, each as the page starts the services.
TEST(ServiceHub, FirstStartAndRestart)
{
    ChildHome home;
    auto result = runChild(home, {"start"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(setting(home, "priorRun"), std::optional<QString>("1"));
    EXPECT_EQ(setting(home, "TS_PACKAGENAME"), std::optional<QString>("zip"));
    // The setup queues the install and open events, and the scenario's two logEvent calls add the
    // same name twice, so repeated events are not merged.
    EXPECT_EQ(queuedEventNames(home.data("attribution/queue.json")),
              (QStringList{"zip-install", "zip-open", "zip-pintostart", "zip-pintostart"}));
    EXPECT_EQ(engagementEvents(home), QList<QByteArray>{"register"});
    // The app-specific hardware identifier is off; the (empty) advertising id is used.
    EXPECT_FALSE(QFile::exists(home.data("attribution/installation-id")));

    // The marker is only written when absent: a changed value stays.
    settings::PropertySet(home.config("settings.json")).Insert("priorRun", "kept");
    // Unlike the marker, the package name is written at every start, so this value has to be
    // replaced.
    settings::PropertySet(home.config("settings.json")).Insert("TS_PACKAGENAME", "stale");
    result = runChild(home, {"start"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(setting(home, "priorRun"), std::optional<QString>("kept"));
    EXPECT_EQ(setting(home, "TS_PACKAGENAME"), std::optional<QString>("zip"));
    // The queue survives the restart: four old names plus three new ones, with no second install
    // event.
    EXPECT_EQ(queuedEventNames(home.data("attribution/queue.json")),
              (QStringList{"zip-install", "zip-open", "zip-pintostart", "zip-pintostart", "zip-open",
                           "zip-pintostart", "zip-pintostart"}));
    EXPECT_EQ(engagementEvents(home), (QList<QByteArray>{"register", "register"}));
}

TEST(ServiceHub, WithoutTheLegacyPrefixTheAppPrefixNamesEverything)
{
    ChildHome home;
    const auto result = runChild(home, {"start-without-legacy-prefix"});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(setting(home, "TS_PACKAGENAME"), std::optional<QString>("zorerurir"));
    EXPECT_EQ(queuedEventNames(home.data("attribution/queue.json")),
              (QStringList{"zorerurir-install", "zorerurir-open", "zorerurir-pintostart", "zorerurir-pintostart"}));
}

TEST(ServiceHub, LogEventBeforeTheClientExistsDoesNothing)
{
    ChildHome home;
    const auto result = runChild(home, {"log-before-create"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The child prints this after catching NotCreatedError, which proves that logEvent did not
    // create a client on its own.
    EXPECT_EQ(result.out.trimmed(), "not created");
    EXPECT_FALSE(QFile::exists(home.data("attribution/queue.json")));
}

TEST(ServiceHub, ASecondCreateKeepsTheFirstClientAndWarns)
{
    ChildHome home;
    const auto result = runChild(home, {"create-twice"});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("second Create is ignored")) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains("secret-one"));
    // The names come from the first configuration alone, and the one-time event appears once
    // although the child fires it twice.
    EXPECT_EQ(queuedEventNames(home.data("attribution/queue.json")),
              (QStringList{"first-install", "first-open", "first-once"}));
}

TEST(ServiceHub, TheDeveloperSecretIsNeitherLoggedNorStored)
{
    ChildHome home;
    // Debug output is switched on so that the secret is looked for in the more detailed log.
    const auto result = runChild(home, {"start"}, {{"QT_LOGGING_RULES", "velmor.*.debug=true"}});
    ASSERT_EQ(result.exitCode, 0);
    // The client reads its package name from the setting written just before.
    EXPECT_TRUE(result.err.contains("attribution client for the package \"zip\"")) << result.err.toStdString();
    const QByteArray secret = home.environment().value("VELMOR_ATTRIBUTION_SECRET").toUtf8();
    EXPECT_FALSE(result.err.contains(secret));
    EXPECT_FALSE(result.out.contains(secret));
    // The search goes into subfolders because settings, queue and logs lie in different ones.
    QDirIterator files(home.dir().path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        EXPECT_FALSE(testsupport::readAll(files.next()).contains(secret)) << files.filePath().toStdString();
    }
}

TEST(ServiceHub, EventPrefixPrefersTheLegacyPrefix)
{
    // These fields are static and shared by the whole test program; the test leaves both prefixes
    // empty.
    Common::Globals::appPrefix = "zorerurir";
    Common::Globals::legacyPrefix = "zip";
    EXPECT_EQ(Common::Globals::eventPrefix(), "zip");
    Common::Globals::legacyPrefix.clear();
    EXPECT_EQ(Common::Globals::eventPrefix(), "zorerurir");
    Common::Globals::appPrefix.clear();
    // An unknown key gives an empty text, not the key itself.
    EXPECT_EQ(Common::Globals::localize("strNoSuchKeyAnywhere"), "");
}

} // namespace
