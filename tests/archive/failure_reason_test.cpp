// A failed operation keeps the reason that the storage or format layer gave:
// logged once, never with the password, and readable by tools.

#include "engine_fixture.h"

#include <QLoggingCategory>

#include <functional>
#include <utility>

using enginetest::EngineTest;

namespace {

// Points at the local list in failWith while an operation runs and is null otherwise. A Qt message
// handler is a plain function and can capture nothing, so this pointer is its only way to that
// list. It must be null again before failWith returns, or a later message would be appended to a
// destroyed list.
QStringList* engineLog = nullptr;

void keepEngineMessages(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category is a C string, so it is compared by content through QByteArray. Messages of
    // other categories are dropped rather than passed on, so a count of one means one message from
    // the engine itself.
    if (engineLog != nullptr && context.category != nullptr && QByteArray(context.category) == "velmor.engine") {
        *engineLog << message;
    }
}

} // namespace

class FailureReason : public EngineTest {
protected:
    // Runs the operation with the engine log captured; gives the packer's
    // reason and every engine message.
    std::pair<QString, QStringList> failWith(const std::function<bool(Compress::Packer&)>& operation)
    {
        QStringList log;
        engineLog = &log;
        const QtMessageHandler previous = qInstallMessageHandler(keepEngineMessages);
        // A fresh Packer for each call, so the reason read below can't be left over from an
        // earlier operation. It gets a destination but no results item or progress label, so the
        // reason has to work without a page.
        Compress::Packer packer;
        packer._destinationFolder = storage::StorageFolder::fromPath(dest.path());
        // An expectation, not an assertion: if the operation unexpectedly succeeds, the lines
        // below still run and put the previous handler back.
        EXPECT_FALSE(operation(packer));
        qInstallMessageHandler(previous);
        engineLog = nullptr;
        return {packer.failureReason(), log};
    }

    static std::vector<storage::StorageFilePtr> files(const QStringList& paths)
    {
        std::vector<storage::StorageFilePtr> list;
        for (const QString& path : paths) {
            list.push_back(storage::StorageFile::fromPath(path));
        }
        return list;
    }
};

TEST_F(FailureReason, AWrongPasswordIsNamedAndThePasswordNeverLogged)
{
    src.write("s.txt", "secret");
    testsupport::mustRun("zip", {"-q", "-P", "right-one", "p.zip", "s.txt"}, src.path());
    const auto [reason, log] = failWith([&](Compress::Packer& packer) {
        packer._password = QStringLiteral("Wr0ngPassw0rd");
        return testsupport::run(packer.unpackFiles(files({src.file("p.zip")})));
    });
    // Only the entry's name and "pass" in any case are required, so the format layer may word its
    // reason freely.
    EXPECT_TRUE(reason.contains("s.txt") && reason.contains("pass", Qt::CaseInsensitive)) << reason.toStdString();
    // Must stop the test when the log is empty, because front() below needs an element.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.front().contains(reason));
    EXPECT_FALSE(log.front().contains("Wr0ngPassw0rd"));
}

TEST_F(FailureReason, DamagedDataAndABlockedFolderSayWhich)
{
    const QString good = archive("zip", "bad.zip", {{"a/data.txt", QString(5000, QLatin1Char('d'))}});
    QByteArray bytes = testsupport::readAll(good);
    // The first match is the name in the entry's local header, ahead of the copy in the central
    // directory at the end of the ZIP. The name has 10 bytes, so +20 lands ten bytes past its end.
    bytes[bytes.indexOf("a/data.txt") + 20] = '\x55'; // inside the compressed data
    src.write("bad.zip", bytes);
    const auto [damaged, damagedLog] = failWith(
        [&](Compress::Packer& packer) { return testsupport::run(packer.unpackFiles(files({src.file("bad.zip")}))); });
    EXPECT_TRUE(damaged.contains("a/data.txt")) << damaged.toStdString();
    EXPECT_EQ(damagedLog.size(), 1);

    // A file where the archive needs a folder: the storage layer says so.
    const QString blocked = archive("tar", "blocked.tar", {{"a", "file"}, {"a/x.txt", "x"}});
    const auto [level, levelLog] = failWith(
        [&](Compress::Packer& packer) { return testsupport::run(packer.unpackFiles(files({blocked}))); });
    // The quotes matter: a bare a would match almost any message.
    EXPECT_TRUE(level.contains("\"a\"")) << level.toStdString();
    EXPECT_EQ(levelLog.size(), 1);
}

TEST_F(FailureReason, AnUnknownFirstFileAndARefusedPackingSayWhy)
{
    const auto [unknown, unknownLog] = failWith([&](Compress::Packer& packer) {
        return testsupport::run(packer.unpackFiles(files({src.write("notes.txt", "plain text")})));
    });
    EXPECT_TRUE(unknown.contains("notes.txt")) << unknown.toStdString();
    EXPECT_EQ(unknownLog.size(), 1);

    // Both paths end in report.txt, and a file is packed under its last name alone, so the list
    // would need the same entry twice.
    const auto [refused, refusedLog] = failWith([&](Compress::Packer& packer) {
        return testsupport::run(packer.packFiles(files({src.write("one/report.txt", "1"), src.write("two/report.txt", "2")})));
    });
    EXPECT_TRUE(refused.contains("report", Qt::CaseInsensitive)) << refused.toStdString();
    EXPECT_EQ(refusedLog.size(), 1);
}

TEST_F(FailureReason, ACancelIsNoFailureToLog)
{
    const QString zip = archive("zip", "c.zip", {{"a.txt", "a"}});
    const auto [reason, log] = failWith([&](Compress::Packer& packer) {
        // Set before the start, so the operation gives false, as failWith expects, with an empty
        // reason. That is how a caller tells a cancel from a failure.
        packer.cancelOn = true;
        return testsupport::run(packer.unpackFiles(files({zip})));
    });
    EXPECT_TRUE(reason.isEmpty()) << reason.toStdString();
    EXPECT_TRUE(log.isEmpty());
}
