// Plain TAR members are copied straight from the archive file into the
// written one (in the kernel where the pages line up); the header walk that
// finds their data must land exactly, and every member it cannot vouch for
// goes through libarchive as before.

#include "tests/formats/libarchive/archive_helpers.h"

#include "formats/error.h"
#include "platform/storage/copy_range.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QHash>

#include <algorithm>

using namespace archivetest;
using formats::Format;
using testsupport::mustRun;

namespace {

int kernelCalls = 0;

ssize_t countedCopy(int in, off64_t* inOffset, int out, off64_t* outOffset, std::size_t size, unsigned int flags)
{
    ++kernelCalls;
    return ::copy_file_range(in, inOffset, out, outOffset, size, flags);
}

QString buildTar(const testsupport::TempDir& temp, const char* kind)
{
    const QString tar = temp.file(QStringLiteral("x.tar"));
    mustRun("python3", {QStringLiteral(TAR_MEMBERS_SCRIPT), QString::fromLatin1(kind), tar}, temp.path());
    return tar;
}

struct WrittenFile {
    QByteArray bytes;
    std::vector<std::int64_t> counts;
    int kernelCalls = 0;
};

// Where each member's data starts, by name, as Python's tarfile found it.
QHash<QString, std::int64_t> dataOffsets(const QString& tar)
{
    QHash<QString, std::int64_t> offsets;
    for (const QByteArray& line : fileBytes(tar + QStringLiteral(".offsets")).split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            offsets.insert(QString::fromUtf8(line.mid(space + 1)), line.left(space).toLongLong());
        }
    }
    return offsets;
}

// `lead` bytes go first, so the member's data can sit at the same place
// within a page in both files, where the kernel copies it.
WrittenFile writeToFile(formats::Archive& archive, const formats::Entry& entry, const QString& folder,
                        qsizetype lead = 0)
{
    WrittenFile written;
    archive.onBytesRead = [&](std::int64_t bytes) { written.counts.push_back(bytes); };
    kernelCalls = 0;
    auto out = storage::StorageFolder::fromPath(folder)
                   ->createFile(QStringLiteral("out.bin"), storage::CreationCollisionOption::ReplaceExisting)
                   ->openWrite();
    out->write(QByteArray(lead, 'L').constData(), static_cast<std::size_t>(lead));
    try {
        archive.writeEntry(entry, *out);
    } catch (...) {
        archive.onBytesRead = nullptr;
        throw;
    }
    archive.onBytesRead = nullptr;
    out->close();
    written.kernelCalls = kernelCalls;
    written.bytes = fileBytes(folder + QStringLiteral("/out.bin")).mid(lead);
    return written;
}

class KernelCopyCounted : public ::testing::Test {
protected:
    void SetUp() override { storage::setKernelCopyForTesting(countedCopy); }
    void TearDown() override { storage::setKernelCopyForTesting(nullptr); }
};

struct MembersRow {
    const char* name;
    const char* kind; // of tar_members.py
};

class TarMembersTest : public KernelCopyCounted, public ::testing::WithParamInterface<MembersRow> {};

TEST_P(TarMembersTest, EveryMemberComesOutWholeInOrderAndAlone)
{
    const testsupport::TempDir temp;
    const QString tar = buildTar(temp, GetParam().kind);
    const QString expectedRoot = tar + QStringLiteral(".expected");
    const QStringList expected = testsupport::listFiles(expectedRoot);
    ASSERT_FALSE(expected.isEmpty());

    const QHash<QString, std::int64_t> offsets = dataOffsets(tar);
    OpenedArchive opened = openFile(Format::Tar, tar);
    QStringList written;
    // In archive order the writing pass reads on from where the last member
    // left it; to memory, the same members go the read and write way.
    for (const formats::Entry& entry : opened.archive->entries()) {
        if (!expected.contains(entry.key)) {
            continue;
        }
        SCOPED_TRACE(entry.key.toStdString());
        const QByteArray want = fileBytes(expectedRoot + QLatin1Char('/') + entry.key);
        ASSERT_TRUE(offsets.contains(entry.key));
        const auto lead = static_cast<qsizetype>(offsets.value(entry.key) % 4096);
        const WrittenFile file = writeToFile(*opened.archive, entry, temp.path(), lead);
        EXPECT_TRUE(file.bytes == want) << "wrote " << file.bytes.size() << " of " << want.size() << " bytes";
        const bool plain = !entry.key.startsWith(QLatin1String("sparse"));
        EXPECT_EQ(file.kernelCalls > 0, plain && entry.size > 0);
        if (lead > 0) {
            // Misplaced within a page, the same member is read and written.
            const WrittenFile misplaced = writeToFile(*opened.archive, entry, temp.path(), lead - 1);
            EXPECT_TRUE(misplaced.bytes == want);
            EXPECT_EQ(misplaced.kernelCalls, 0);
        }
        if (entry.size > 0) {
            ASSERT_FALSE(file.counts.empty());
            EXPECT_TRUE(std::is_sorted(file.counts.begin(), file.counts.end()));
            EXPECT_EQ(file.counts.back(), entry.size);
        }
        written << entry.key;
    }
    written.sort();
    EXPECT_EQ(written, expected);

    // Backwards, every member starts the writing pass again.
    const auto& entries = opened.archive->entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (expected.contains(entry->key)) {
            SCOPED_TRACE(entry->key.toStdString());
            EXPECT_TRUE(writeToBytes(*opened.archive, *entry) == fileBytes(expectedRoot + QLatin1Char('/') + entry->key));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TarMembersTest,
                         ::testing::Values(MembersRow{"PaxLongNames", "pax-long-names"},
                                           MembersRow{"GnuLongNames", "gnu-long-names"},
                                           MembersRow{"UstarPrefixedNames", "ustar-prefix"},
                                           MembersRow{"ManySmallMembers", "many-small"},
                                           MembersRow{"MemberPastFourGiB", "far-member"},
                                           MembersRow{"SparseBesidePlain", "sparse-and-plain"}),
                         [](const auto& info) { return std::string(info.param.name); });

using TarMemberCutShort = KernelCopyCounted;

// Listing reads past every member, so only a file cut after it was listed
// gets this far.
TEST_F(TarMemberCutShort, FailsIntoAFileAsIntoMemory)
{
    const testsupport::TempDir temp;
    const QString tar = buildTar(temp, "one-member");
    OpenedArchive opened = openFile(Format::Tar, tar);
    ASSERT_EQ(opened.archive->entries().size(), 1u);
    ASSERT_EQ(::truncate(QFile::encodeName(tar).constData(), 512 + 100'000), 0);
    const formats::Entry entry = opened.archive->entries()[0];
    std::string intoMemory;
    try {
        writeToBytes(*opened.archive, entry);
        ADD_FAILURE() << "wrote a member cut short into memory";
    } catch (const formats::Error& error) {
        intoMemory = error.what();
    }
    try {
        writeToFile(*opened.archive, entry, temp.path());
        ADD_FAILURE() << "wrote a member cut short into a file";
    } catch (const formats::Error& error) {
        EXPECT_EQ(error.what(), intoMemory);
    }
    EXPECT_LE(fileBytes(temp.file(QStringLiteral("out.bin"))).size(), 100'000);
}

} // namespace
