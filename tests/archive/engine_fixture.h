/*
 * Runs the packer without the page around it and copies what the page would read into a plain
 * struct. A test builds an archive in the source folder, calls run or unpack, and then checks the
 * Outcome and the files on disk. Both folders are fixture members, so several runs in one test
 * share a destination, while each test starts with new ones.
 */
#pragma once

#include "archive/packer.h"
#include "tests/support/archive_builder.h"
#include "tests/support/run_coro.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tools.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace enginetest {

// What the page reads back after an operation.
struct Outcome {
    // Held by value because the packer, label and bar are locals of run and are gone when the test
    // looks at the result.
    bool result = false;
    std::optional<QString> password;
    bool cancelOn = false;
    QString resultFolder;   // relative to the destination, "" when none
    QString resultsFolder;  // the results container's folder, relative, "" when none
    QStringList rows;       // written files, relative to the destination
    QString progressText;
    double progressValue = 0;
    QList<int> barValues;   // every value the bar took, in tenths of a percent
};

// A source folder for inputs and a destination folder, and the engine run the
// way the page runs it.
class EngineTest : public ::testing::Test {
protected:
    testsupport::TempDir src;
    testsupport::TempDir dest;

    // A null folder gives an empty string, while the destination itself gives ".", so the two
    // cases can be told apart.
    QString relative(const std::shared_ptr<storage::StorageFolder>& folder) const
    {
        return folder ? QDir(dest.path()).relativeFilePath(folder->Path()) : QString();
    }

    QString archive(const QString& format, const QString& name, const std::vector<testsupport::ArchiveEntrySpec>& entries)
    {
        return testsupport::makeArchive(format, src.file(name), entries);
    }

    enum class Op { Unpack, PackFiles, PackFolder };

    Outcome run(Op op, const QStringList& inputs, std::optional<QString> password = std::nullopt,
                bool cancelled = false)
    {
        ui::TextBlock text;
        ui::ProgressBar bar;
        // Has to exist before the run starts. valueChanged fires on a change, so setting the same
        // value again adds nothing to barValues.
        QSignalSpy barSpy(&bar, &QProgressBar::valueChanged);
        auto results = std::make_shared<Compress::fileItem>();
        results->setItems(std::make_shared<Compress::fileItem::ItemList>());

        Compress::Packer packer;
        packer._destinationFolder = storage::StorageFolder::fromPath(dest.path());
        results->setStorageFolder(packer._destinationFolder);
        packer.resultsItem = results;
        // The packer keeps plain pointers to the label and bar. Both are declared before it and so
        // outlive it.
        packer.progressLabel = &text;
        packer.progressBar = &bar;
        packer._password = password;
        // Set before the operation starts, so a cancelled run is already cancelled at its first
        // check.
        packer.cancelOn = cancelled;

        Outcome out;
        // Packing a folder takes the first input and ignores the rest.
        if (op == Op::PackFolder) {
            out.result = testsupport::run(packer.packFolder(storage::StorageFolder::fromPath(inputs.value(0))));
        } else {
            std::vector<std::shared_ptr<storage::StorageFile>> files;
            for (const QString& input : inputs) {
                files.push_back(storage::StorageFile::fromPath(input));
            }
            // Qualified because the member function run would otherwise hide the helper that
            // drives the coroutine to its end.
            out.result = testsupport::run(op == Op::Unpack ? packer.unpackFiles(files) : packer.packFiles(files));
        }
        // Read back because an operation can change it: a locked archive turns no password into an
        // empty one.
        out.password = packer._password;
        out.cancelOn = packer.cancelOn;
        out.resultFolder = relative(packer.resultFolder);
        out.resultsFolder = relative(results->storageFolder());
        for (const auto& row : *results->Items()) {
            out.rows << QDir(dest.path()).relativeFilePath(row->storageFile()->Path());
        }
        out.progressText = text.Text();
        out.progressValue = bar.Value();
        for (const auto& call : barSpy) {
            out.barValues << call.at(0).toInt();
        }
        return out;
    }

    Outcome unpack(const QStringList& files, std::optional<QString> password = std::nullopt, bool cancelled = false)
    {
        return run(Op::Unpack, files, std::move(password), cancelled);
    }

    // Reads the disk, not the rows, so it also shows files that were created but failed and got no
    // row.
    QStringList written() const { return testsupport::listFiles(dest.path()); }
};

} // namespace enginetest
