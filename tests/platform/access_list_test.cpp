// The future-access list: tokens, lookups that must fail, the file it keeps, the cap.

#include "platform/accesscache/future_access_list.h"
#include "tests/support/run_coro.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using accesscache::FutureAccessList;
using testsupport::run;
using testsupport::TempDir;

namespace {

// Whether the lookup fails with the list's own error (QCoro's waitFor does not
// return from a task that throws before it first waits).
bool lookupFails(FutureAccessList& list, const QString& token)
{
    // List and token are passed as parameters, not captured, because a coroutine keeps its
    // parameters in its own frame while captures stay in the lambda object. The exception is
    // caught inside the task, so it ends normally with a bool; other exception types are not taken
    // for a failed lookup.
    return run([](FutureAccessList& l, QString t) -> QCoro::Task<bool> {
        try {
            co_await l.GetFolderAsync(t);
        } catch (const accesscache::Error&) {
            co_return true;
        }
        co_return false;
    }(list, token));
}

class AccessList : public ::testing::Test {
protected:
    // Makes the folder on disk first, so the returned object stands for a real directory that can
    // later be removed or renamed.
    std::shared_ptr<storage::StorageFolder> folder(const QString& name)
    {
        QDir().mkpath(dir.file(name));
        return storage::StorageFolder::fromPath(dir.file(name));
    }
    QString listFile() const { return dir.file(QStringLiteral("data/future-access.json")); }

    // Must stay declared before `list`, whose initializer asks it for the path. Members are
    // destroyed in reverse, so the directory also outlives the list.
    TempDir dir;
    FutureAccessList list{listFile()};
};

TEST_F(AccessList, ATokenGivesTheSameFolderBackAlsoToAnotherListObject)
{
    const QString token = list.Add(folder("Unpacked"), QStringLiteral("Unpacked"));
    // The two objects share nothing but the file, so a hit here proves that Add had already saved
    // the entry.
    FutureAccessList later(listFile());  // the next run of the app
    const auto found = run(later.GetFolderAsync(token));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Path(), dir.file("Unpacked"));
    EXPECT_EQ(found->Name(), "Unpacked");
}

TEST_F(AccessList, TokensAreLongRandomAndNewForEveryAddOfTheSameFolder)
{
    const auto target = folder("Same");
    QSet<QString> tokens;
    for (int i = 0; i < 20; ++i) {
        const QString token = list.Add(target, QStringLiteral("Same"));
        // 32 characters of 4 bits each, as in hexadecimal, make 128 bits.
        EXPECT_GE(token.size(), 32) << "128 bits or more";
        EXPECT_FALSE(token.contains(QLatin1String("Same")));
        tokens.insert(token);
    }
    EXPECT_EQ(tokens.size(), 20);
    // Adding the same folder again does not reuse its entry: 20 additions leave 20 entries, each
    // with its own token.
    EXPECT_EQ(list.size(), 20u);
}

TEST_F(AccessList, LookupFailsForAnUnknownTokenAFolderGoneOrAnotherFolderAtItsPath)
{
    EXPECT_TRUE(lookupFails(list, QStringLiteral("0123456789abcdef0123456789abcdef")));
    EXPECT_TRUE(lookupFails(list, QString()));

    const QString gone = list.Add(folder("Gone"), QStringLiteral("Gone"));
    ASSERT_TRUE(QDir(dir.file("Gone")).removeRecursively());
    EXPECT_TRUE(lookupFails(list, gone));

    const QString replaced = list.Add(folder("Replaced"), QStringLiteral("Replaced"));
    // Keep the old folder alive elsewhere so its inode cannot be reused.
    ASSERT_TRUE(QDir().rename(dir.file("Replaced"), dir.file("Moved")));
    QDir().mkpath(dir.file("Replaced"));
    // The path exists again but leads to a different directory, so a lookup that checked the path
    // alone would succeed here.
    EXPECT_TRUE(lookupFails(list, replaced));
}

TEST_F(AccessList, TheFileIsOwnerOnlyAndADamagedOneIsKeptAsideAndReadAsEmpty)
{
    list.Add(folder("A"), QStringLiteral("A"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(listFile()).constData(), &st), 0);
    // The mask strips the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QFile file(listFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"entries\": [ broken");
    file.close();
    // The same object had one entry a moment ago, so 0 shows that it goes by the file and not by a
    // copy in memory.
    EXPECT_EQ(list.size(), 0u);
    // An addition still works after the damage, and the broken content stays beside the list under
    // a name of its own.
    const QString token = list.Add(folder("B"), QStringLiteral("B"));
    EXPECT_NE(run(list.GetFolderAsync(token)), nullptr);
    EXPECT_FALSE(QDir(QFileInfo(listFile()).absolutePath())
                     .entryList({QStringLiteral("future-access.json.damaged-*")}, QDir::Files)
                     .isEmpty());
}

// A kill between the atomic save's write and its rename leaves a temporary
// beside the list; the next start removes it. A list that another umask made
// readable by others is narrowed at the next save.
TEST_F(AccessList, AnInterruptedSaveLeavesNothingAndAWideFileIsNarrowed)
{
    const QString token = list.Add(folder("A"), QStringLiteral("A"));
    const QString leftover = listFile() + QStringLiteral(".Ab12Cd");
    QFile partial(leftover);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("{\"entries\": [");
    partial.close();
    // 7200 seconds back, so the partial file cannot pass for a save that is still under way.
    const utimbuf twoHoursAgo{::time(nullptr) - 7200, ::time(nullptr) - 7200};
    ASSERT_EQ(::utime(QFile::encodeName(leftover).constData(), &twoHoursAgo), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(listFile()).constData(), 0644), 0);

    FutureAccessList restarted(listFile());
    // Checked before the first call on the new list: building it is what clears the leftover,
    // while the finished list beside it stays readable.
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_NE(run(restarted.GetFolderAsync(token)), nullptr);
    // The restart alone is not expected to narrow the mode; this addition saves the list and
    // brings 0644 back to 0600.
    restarted.Add(folder("B"), QStringLiteral("B"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(listFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AccessList, AListThatCannotBeStoredRefusesTheAddition)
{
    dir.write(QStringLiteral("plain-file"), "not a folder");
    // The parent of this path is a regular file, so no directory can be made there, whatever
    // rights the test runs with.
    FutureAccessList nowhere(dir.file(QStringLiteral("plain-file/future-access.json")));
    EXPECT_THROW(nowhere.Add(folder("Refused"), QStringLiteral("Refused")), accesscache::Error);
}

TEST_F(AccessList, AnUnwritableListRefusesTheAdditionAndKeepsWhatItHad)
{
    const QString kept = list.Add(folder("Kept"), QStringLiteral("Kept"));
    const QString data = QFileInfo(listFile()).absolutePath();
    // Without write permission no new file can be created in the folder, while the existing list
    // can still be read.
    ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
    // Root passes this check in spite of the mode, and then the addition would succeed, so the
    // test is skipped.
    if (::access(QFile::encodeName(data).constData(), W_OK) == 0) {
        GTEST_SKIP() << "running with rights that ignore the folder's mode";
    }
    EXPECT_THROW(list.Add(folder("Refused"), QStringLiteral("Refused")), accesscache::Error);
    // Write access is given back so that the temporary directory can be emptied afterwards.
    QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_NE(run(list.GetFolderAsync(kept)), nullptr);
}

// Without a cap the list would refuse every pick after the thousandth.
TEST_F(AccessList, AFullListDropsItsOldestEntryNeverTheNewOne)
{
    const auto target = folder("Often");
    const QString oldest = list.Add(target, QStringLiteral("Often"));
    const QString second = list.Add(target, QStringLiteral("Often"));
    // Starts at 2 because two entries exist already, so the loop fills the list exactly to its
    // maximum without dropping one.
    for (std::size_t i = 2; i < FutureAccessList::MaximumItemsAllowed; ++i) {
        list.Add(target, QStringLiteral("Often"));
    }
    EXPECT_EQ(list.size(), FutureAccessList::MaximumItemsAllowed);
    EXPECT_TRUE(list.ContainsItem(oldest));

    const QString newest = list.Add(target, QStringLiteral("Often"));
    EXPECT_EQ(list.size(), FutureAccessList::MaximumItemsAllowed);
    EXPECT_FALSE(list.ContainsItem(oldest));
    // One addition over the maximum costs exactly one entry: the first is gone, the second is
    // still there.
    EXPECT_TRUE(list.ContainsItem(second));
    EXPECT_NE(run(list.GetFolderAsync(newest)), nullptr);
}

} // namespace
