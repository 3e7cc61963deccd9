/*
 * Checks that settings stored as string values in a JSON file outlive the object that wrote them,
 * and what happens when that file is damaged, unreadable, unwritable or cut off mid-write. Most
 * tests prepare a file in a temporary folder, open a PropertySet on it and then open a second one
 * on the same path, so that the second answer comes from disk and not from memory. The
 * parameterised suites run one body over several kinds of bad file. The last test needs a separate
 * child process, because it kills the writer.
 */
#include "child_process.h"
#include "platform/settings/application_data.h"
#include "platform/settings/property_set.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace {

using settings::PropertySet;

TEST(LocalSettings, ValuesSurviveARestart)
{
    testsupport::TempDir dir;
    const QString file = dir.file("velmor/settings.json");
    {
        // The inner scope destroys this set before the next one opens the file, so nothing held in
        // memory can satisfy the later checks.
        PropertySet values(file);
        EXPECT_FALSE(values.ContainsKey("faltoken"));
        EXPECT_FALSE(values.Lookup("faltoken").has_value());
        values["faltoken"] = QStringLiteral("{0A1B}");
        values.Insert("name", QString::fromUtf8("Ärchiv \"1\"\n"));
        // An empty string is a stored value, not an absent one: after reloading, Lookup must give
        // an optional that holds "", while a missing key gives an empty optional.
        values.Insert("empty", QString(""));
        values.Insert("gone", "x");
        EXPECT_TRUE(values.Remove("gone"));
        EXPECT_FALSE(values.Remove("gone"));
    }
    PropertySet again(file);
    // Four keys were inserted and "gone" was removed again, which leaves faltoken, name and empty.
    EXPECT_EQ(again.Size(), 3);
    EXPECT_EQ(again.Lookup("faltoken"), std::optional<QString>("{0A1B}"));
    EXPECT_EQ(QString(again["name"]), QString::fromUtf8("Ärchiv \"1\"\n"));
    EXPECT_TRUE(again.ContainsKey("empty"));
    EXPECT_EQ(again.Lookup("empty"), std::optional<QString>(""));
    EXPECT_FALSE(again.ContainsKey("gone"));
    EXPECT_EQ(QFile(file).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

struct DamageCase {
    const char* name;
    QByteArray content;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const DamageCase& value, std::ostream* os)
{
    *os << '"' << value.name << '"';
}

class DamagedSettings : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedSettings, AreKeptAsideAndReadAsEmpty)
{
    testsupport::TempDir dir;
    const QString file = dir.write("settings.json", GetParam().content);
    PropertySet values(file);
    EXPECT_EQ(values.Size(), 0);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(testsupport::readAll(file + ".damaged"), GetParam().content);

    values.Insert("priorRun", "1");
    // A fresh set reads the file here, which shows that writing works again after the damaged file
    // was moved away.
    EXPECT_EQ(PropertySet(file).Lookup("priorRun"), std::optional<QString>("1"));

    // A second damage keeps the first one aside too.
    dir.write("settings.json", GetParam().content);
    // This overwrites the good file from the step above with the same bad content, so the second
    // copy needs a name of its own beside the first ".damaged".
    PropertySet later(file);
    EXPECT_EQ(later.Size(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({"settings.json.damaged*"}, QDir::Files).size(), 2);
}

// NotAnObject is valid JSON with an array at the top. Binary passes its length, 4, because its
// first byte is zero and would otherwise end the string. TooLarge is well-formed too, with a value
// of 2 << 20 = 2097152 characters, so its size is the reason to refuse it.
INSTANTIATE_TEST_SUITE_P(Table, DamagedSettings,
                         ::testing::Values(DamageCase{"TruncatedJson", R"({"priorRun": "1", "fal)"},
                                           DamageCase{"NotAnObject", R"(["priorRun", "1"])"},
                                           DamageCase{"Binary", QByteArray("\x00\xff\xfe\x01", 4)},
                                           DamageCase{"TooLarge", "{\"k\":\"" + QByteArray(2 << 20, 'x') + "\"}"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file that exists but cannot be read is not replaced by the next
// write: it is kept aside, and the log says why.
class UnreadableSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableSettings, AreKeptAsideNotOverwritten)
{
    testsupport::TempDir dir;
    const QString file = dir.file("settings.json");
    const QString kind = GetParam();
    if (kind == "PermissionDenied") {
        // Root bypasses permission bits, so the read would succeed and the case would prove
        // nothing.
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root reads a file without read permission";
        }
        dir.write("settings.json", R"({"faltoken": "{0A1B}"})");
        // The owner may still write, so a plain overwrite would succeed and lose the old content;
        // that is the loss this case would catch.
        ASSERT_TRUE(QFile::setPermissions(file, QFile::WriteOwner));
    } else {
        // Reading it fails with an I/O error.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), file));
    }
    // The message handler is a plain function pointer, so its lambda cannot capture; a static list
    // is reachable without that. It outlives each parameter's run and is therefore cleared first.
    static QStringList logged;
    logged.clear();
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        logged << text;
    });
    PropertySet values(file);
    values.Insert("priorRun", "1");
    // Restored before the checks, so the list holds just what opening and inserting logged; the
    // set opened further down is not counted.
    qInstallMessageHandler(previous);

    EXPECT_EQ(values.Size(), 1);
    const QFileInfo aside(file + ".damaged");
    // exists() follows a link to its target, so isSymLink() also accepts a link that was moved but
    // whose target does not resolve.
    EXPECT_TRUE(aside.exists() || aside.isSymLink());
    if (kind == "PermissionDenied") {
        // The file was moved with its permissions, so reading must be allowed again before its
        // content can be compared.
        QFile::setPermissions(aside.filePath(), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(testsupport::readAll(aside.filePath()), R"({"faltoken": "{0A1B}"})");
    } else {
        EXPECT_EQ(aside.symLinkTarget(), "/proc/self/mem");
    }
    EXPECT_EQ(PropertySet(file).Lookup("priorRun"), std::optional<QString>("1"));
    EXPECT_EQ(logged.filter("cannot be read").size(), 1) << logged.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadableSettings, ::testing::Values("PermissionDenied", "ReadFails"),
                         [](const auto& info) { return std::string(info.param); });

// One value of the wrong type does not make the whole file damaged: the file stays under its own
// name and the string beside it is still readable.
TEST(LocalSettings, AValueThatIsNotAStringIsIgnoredAndTheRestKept)
{
    testsupport::TempDir dir;
    const QString file = dir.write("settings.json", R"({"priorRun": "1", "count": 3})");
    PropertySet values(file);
    EXPECT_EQ(values.Lookup("priorRun"), std::optional<QString>("1"));
    EXPECT_FALSE(values.ContainsKey("count"));
    EXPECT_TRUE(QFile::exists(file));
}

TEST(LocalSettings, AFailedWriteThrowsAndKeepsTheOldValue)
{
    testsupport::TempDir dir;
    dir.write("blocker", "a file where the folder should be");
    // The parent of the settings file is a regular file, so no folder can be made there. Unlike a
    // permission bit, this stops root as well.
    PropertySet values(dir.file("blocker/settings.json"));
    EXPECT_THROW(values.Insert("faltoken", "x"), settings::Error);
    // The failed insert must not linger in memory, or the set would report a value that never
    // reached the disk.
    EXPECT_FALSE(values.ContainsKey("faltoken"));
}

TEST(LocalSettings, LiveInTheAppsConfigFolder)
{
    auto& values = settings::ApplicationData::Current().LocalSettings().Values();
    EXPECT_EQ(values.filePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/velmor/settings.json");
}

// A process killed while it rewrites the file leaves the old or the new
// content, never a damaged file.
TEST(LocalSettings, AKillDuringAWriteLeavesOldOrNewValue)
{
    servicestest::ChildHome home;
    const QString file = home.config("settings.json");
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        child.setProcessEnvironment(home.environment());
        child.start(QStringLiteral(SERVICES_CHILD), {"settings-write-loop", file});
        // Waits for the child's first output, so that the kill does not hit a process that is
        // still starting.
        ASSERT_TRUE(child.waitForReadyRead(30000));
        // bounded(40) gives 0 to 39, so the kill comes 5 to 44 ms later and lands at a different
        // point of the write loop in different rounds.
        QTest::qWait(5 + static_cast<int>(QRandomGenerator::global()->bounded(40)));
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        // The writer must be gone before the file is opened here, or it could still change under
        // the reader.
        ASSERT_TRUE(child.waitForFinished(30000));

        PropertySet values(file);
        const QString value = values.Lookup("big").value_or(QString());
        const qsizetype colon = value.indexOf(':');
        ASSERT_GT(colon, 0) << "round " << round;
        const int counter = value.left(colon).toInt();
        // The value is a counter, a colon and 200000 copies of one letter chosen by the counter:
        // 27 gives 27 % 26 = 1, so 'b'. A mixture of two writes, or a shortened one, fails this
        // comparison.
        EXPECT_EQ(value.mid(colon + 1), QString(200000, QChar('a' + counter % 26))) << "round " << round;
        EXPECT_TRUE(QDir(home.config("")).entryList({"*.damaged*"}, QDir::Files).isEmpty());
    }
}

} // namespace
