#include "platform/services/attribution_client.h"
#include "platform/services/crash_report.h"
#include "platform/services/store_engagement.h"
#include "platform/settings/app_folders.h"
#include "platform/settings/property_set.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

void makeOld(const QString& path)
{
    const utimbuf twoHoursAgo{::time(nullptr) - 7200, ::time(nullptr) - 7200};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &twoHoursAgo), 0);
}

// A kill between an atomic save's write and its rename leaves NAME.XXXXXX
// beside the file; the next start removes such files, and nothing else.
TEST(LeftoverSaveFiles, AreRemovedAtTheNextStart)
{
    testsupport::TempDir dir;
    const QString file = dir.write("settings.json", R"({"faltoken": "{0A1B}"})");
    for (const char* name : {"settings.json.Ab12Cd", "settings.json.zZ9y8X"}) {
        makeOld(dir.write(name, R"({"faltoken": "{0A1B}", "pri)"));
    }
    const QStringList kept = {"settings.json.Fresh1", "settings.json.damaged", "settings.json.Ab12Cde", "other.json.Ab12Cd"};
    for (const QString& name : kept) {
        dir.write(name, "x");
    }
    makeOld(dir.file("settings.json.damaged"));
    makeOld(dir.file("settings.json.Ab12Cde"));
    makeOld(dir.file("other.json.Ab12Cd"));

    settings::PropertySet values(file);
    EXPECT_EQ(values.Lookup("faltoken"), std::optional<QString>("{0A1B}"));
    QStringList expected = kept;
    expected << "settings.json";
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);

    // The attribution queue, saved the same way, is cleaned up the same way.
    makeOld(dir.write("queue.json.Qq1234", "["));
    services::attribution::AttributionQueue queue(dir.file("queue.json"));
    EXPECT_FALSE(QFile::exists(dir.file("queue.json.Qq1234")));
}

// What the app writes into its data and state folders is for its user only,
// also when the folders already existed open to others.
TEST(PrivateFiles, AreOwnerOnlyAlsoInFoldersThatExisted)
{
    const mode_t previousMask = ::umask(022);
    for (auto kind : {settings::AppFolder::Data, settings::AppFolder::State}) {
        const QString folder = settings::appFolderPath(kind);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    }
    {
        services::attribution::ClientOptions options;
        options.installEventName = "zip-install";
        options.openEventName = "zip-open";
        options.dataFolder = settings::appFolderPath(settings::AppFolder::Data);
        services::attribution::AttributionClient client(options);
    }
    services::StoreServicesEngagementManager::GetDefault().ParseArgumentsAndTrackAppLaunch("action=open");
    ASSERT_FALSE(services::crash::writeReport(services::crash::reportsFolder(), "", "test", "message").isEmpty());
    ::umask(previousMask);

    int files = 0;
    for (auto kind : {settings::AppFolder::Data, settings::AppFolder::State}) {
        QDirIterator it(settings::appFolderPath(kind), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << path.toStdString();
            ++files;
        }
    }
    // The queue, the install marker, the engagement record and the report.
    EXPECT_GE(files, 4);
}

} // namespace
