#pragma once

#include "app/main_page.h"
#include "common/globals.h"
#include "tests/support/temp_dir.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace pagetest {

// The page's containers whose visibility makes up its views, and the elements
// that no view change may touch.
inline const char* const kContainers[] = {
    "gridControls1", "gridControls2",  "gridDestination",  "gridPassword",       "gridResults",    "gridListview",
    "buttonResults", "gridProgress",   "gridResultsReady", "gridResultsSuccess", "gridResultsFail",
};
inline const char* const kUntouched[] = {"gridSupport", "btnPin", "btnUnpin", "textAdded"};

inline ui::Visibility visibilityOf(const velmor::MainPage& page, const char* name)
{
    const auto* element = dynamic_cast<const ui::FrameworkElement*>(page.elementOf(page.connectionIdOf(QLatin1String(name))));
    EXPECT_NE(element, nullptr) << name;
    return element ? element->Visibility() : ui::Visibility::Collapsed;
}

inline QString text(const char* key)
{
    const QString value = Common::Globals::localize(QLatin1String(key));
    EXPECT_FALSE(value.isEmpty()) << key << " has no text, so the check would prove nothing";
    return value;
}

// A shown page with a folder to put written files in.
class PageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        page = std::make_unique<velmor::MainPage>();
        page->resize(900, 700);
        page->show();
        QApplication::processEvents();
        QDir().mkpath(dir.file(QStringLiteral("Downloads")));
        downloads = storage::StorageFolder::fromPath(dir.file(QStringLiteral("Downloads")));
    }

    // Appends a row for a new file of that name and size, as the engine does.
    Compress::fileItemPtr addRow(const QString& name, std::uint64_t size)
    {
        auto row = std::make_shared<Compress::fileItem>();
        row->setStorageFile(downloads->createFile(name, storage::CreationCollisionOption::ReplaceExisting));
        row->parent = downloads;
        row->setSize(size);
        page->resultsItem->Items()->Append(row);
        return row;
    }

    testsupport::TempDir dir;
    std::shared_ptr<storage::StorageFolder> downloads;
    std::unique_ptr<velmor::MainPage> page;
};

} // namespace pagetest
