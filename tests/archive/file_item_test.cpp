/*
 * Checks how the packer presents its data, without packing anything: the text made from a byte
 * count, the name and notifications of a fileItem, and the folder a Packer remembers as its
 * result. The size cases are a table run through one parameterised test under a fixed locale. The
 * other tests drive the setters directly and use a temporary folder where a real storage object is
 * needed.
 */
#include "archive/file_item.h"
#include "archive/packer.h"
#include "tests/support/temp_dir.h"

#include <QLocale>

#include <gtest/gtest.h>

using Compress::fileItem;
using Compress::Packer;

struct SizeCase {
    std::uint64_t bytes;
    const char* text;
};

class SizeText : public ::testing::TestWithParam<SizeCase> {
protected:
    // The expected texts have a comma for thousands and a point for decimals, so the locale is
    // pinned instead of taken from the machine. The default locale belongs to the whole process,
    // which is why TearDown sets one again.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(SizeText, FollowsTheUnitThresholdsInSinglePrecision)
{
    EXPECT_EQ(Packer::sizeToString(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// The values sit on both sides of each threshold. 1048575 is one byte short of 1 MB, so it stays
// in KB, and 1048575 / 1024 = 1023.999 rounds to 1,024.00. The last case shows that GB is the
// largest unit here: 1024 GB does not move on to another one.
INSTANTIATE_TEST_SUITE_P(EnglishUnitedStates, SizeText,
                         ::testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1,023 B"}, SizeCase{1024, "1.00 KB"},
                                           SizeCase{1536, "1.50 KB"}, SizeCase{1048575, "1,024.00 KB"},
                                           SizeCase{1048576, "1.00 MB"}, SizeCase{1073741823, "1,024.00 MB"},
                                           SizeCase{1073741824, "1.00 GB"},
                                           SizeCase{1099511627776ULL, "1,024.00 GB"}));

TEST(FileItem, NameIsTheFoldersWhenSetElseTheFiles)
{
    testsupport::TempDir dir;
    dir.write("report.pdf", "x");
    auto folder = storage::StorageFolder::fromPath(dir.path());
    auto file = storage::StorageFile::fromPath(dir.file("report.pdf"));

    fileItem item;
    EXPECT_EQ(item.name(), "");
    EXPECT_EQ(item.sizetext(), "0 B");
    item.setStorageFile(file);
    EXPECT_EQ(item.name(), "report.pdf");
    // A folder hides the file's name but does not erase it: clearing the folder below brings
    // report.pdf back.
    item.setStorageFolder(folder);
    EXPECT_EQ(item.name(), folder->Name());
    item.setStorageFolder(nullptr);
    EXPECT_EQ(item.name(), "report.pdf");
}

TEST(FileItem, EveryWriteRaisesItsNotificationsInOrder)
{
    fileItem item;
    QStringList seen;
    item.PropertyChanged.subscribe([&](fileItem& sender, const ui::PropertyChangedEventArgs& e) {
        EXPECT_EQ(&sender, &item);
        // The text is read inside the handler, so "sizetext=5 B" also proves that the new size is
        // stored before the notification goes out.
        seen << e.PropertyName + "=" + (e.PropertyName == "sizetext" ? sender.sizetext() : QString());
    });
    item.setSize(5);
    item.setSize(5);
    item.setStorageFolder(nullptr);
    item.setStorageFile(nullptr);
    item.setItems(std::make_shared<fileItem::ItemList>());
    item.parent = nullptr;
    // Setting the same size again, or null over null, still notifies. Replacing the item list or
    // the parent adds nothing to the list.
    EXPECT_EQ(seen, QStringList({"size=", "sizetext=5 B", "size=", "sizetext=5 B", "name=", "name="}));
}

TEST(FileItem, ResultFolderKeepsTheLastFolderGiven)
{
    testsupport::TempDir dir;
    auto folder = storage::StorageFolder::fromPath(dir.path());
    Packer packer;
    packer.addResultFolderName(nullptr);
    EXPECT_EQ(packer.resultFolder, nullptr);
    packer.addResultFolderName(folder);
    packer.addResultFolderName(nullptr);
    EXPECT_EQ(packer.resultFolder, folder);
}
