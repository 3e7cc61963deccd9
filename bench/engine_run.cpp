// The real engine driven from the command line, for benchmarks and end-to-end
// checks: builds a Packer as the page would, awaits one operation on the Qt
// event loop and prints one JSON object describing the outcome.
//
//   engine-run unpack --dest DIR [--password P] FILE...
//   engine-run pack-files --dest DIR FILE...
//   engine-run pack-folder --dest DIR FOLDER
//
// Exits 0 whenever the operation ran, whatever its result.

#include "archive/packer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

// Status 2 stands for a bad command line, while 1 is kept for an exception thrown while the
// operation is set up or run.
int usage()
{
    std::cerr << "usage: engine-run unpack --dest DIR [--password P] FILE...\n"
                 "       engine-run pack-files --dest DIR FILE...\n"
                 "       engine-run pack-folder --dest DIR FOLDER\n";
    return 2;
}

// A missing folder becomes JSON null, so a reader of the output can tell it from an empty path.
QJsonValue pathOrNull(const std::shared_ptr<storage::StorageFolder>& folder)
{
    return folder ? QJsonValue(folder->Path()) : QJsonValue(QJsonValue::Null);
}

// The command and inputs are taken by value so that the coroutine frame keeps its own copies while
// it is suspended. The packer is only referenced and must outlive the task; main ensures this by
// waiting for the end.
QCoro::Task<bool> runOperation(Compress::Packer& packer, QString command, QStringList inputs)
{
    if (command == QLatin1String("pack-folder")) {
        co_return co_await packer.packFolder(co_await storage::StorageFolder::GetFolderFromPathAsync(inputs.value(0)));
    }
    // Paths are resolved one at a time, in command-line order, before the packer is called. If one
    // throws, the operation never starts.
    std::vector<std::shared_ptr<storage::StorageFile>> files;
    for (const QString& input : inputs) {
        files.push_back(co_await storage::StorageFile::GetFileFromPathAsync(input));
    }
    if (command == QLatin1String("pack-files")) {
        co_return co_await packer.packFiles(files);
    }
    // main lets just three commands through, so what is left here is "unpack".
    co_return co_await packer.unpackFiles(files);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "C.UTF-8");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt picks its platform plugin in this constructor, so the variable has to be set before it.
    // The 0 given to setenv keeps a value that the caller has already put in the environment.
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        return usage();
    }
    const QString command = args.takeFirst();
    if (command != QLatin1String("unpack") && command != QLatin1String("pack-files")
        && command != QLatin1String("pack-folder")) {
        return usage();
    }
    QString dest;
    std::optional<QString> password;
    QStringList inputs;
    // Options and inputs may be mixed, and a repeated option keeps its last value. An option
    // standing last, with no value after it, falls through to the inputs: "unpack a.zip --dest"
    // leaves dest empty and ends in the usage text.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--dest") && !args.isEmpty()) {
            dest = args.takeFirst();
        } else if (arg == QLatin1String("--password") && !args.isEmpty()) {
            password = args.takeFirst();
        } else {
            inputs << arg;
        }
    }
    if (dest.isEmpty() || (command == QLatin1String("pack-folder") && inputs.size() != 1)) {
        return usage();
    }

    // The packer is given pointers to these two, so they are declared before it and destroyed
    // after it.
    ui::TextBlock progressText;
    ui::ProgressBar progressBar;
    auto results = std::make_shared<Compress::fileItem>();
    // The rows are read back through Items() at the end, so the list must exist even when the
    // operation adds nothing to it.
    results->setItems(std::make_shared<Compress::fileItem::ItemList>());

    Compress::Packer packer;
    packer.progressLabel = &progressText;
    packer.progressBar = &progressBar;
    packer.resultsItem = results;
    packer._password = password;
    bool result = false;
    try {
        packer._destinationFolder = storage::StorageFolder::fromPath(dest);
        results->setStorageFolder(packer._destinationFolder);
        // Runs the event loop until the task is done, then returns its result or rethrows its
        // exception into the handler below.
        result = QCoro::waitFor(runOperation(packer, command, inputs));
    } catch (const std::exception& e) {
        std::cerr << "engine-run: " << e.what() << "\n";
        return 1;
    }

    QJsonArray rows;
    // Sizes go out as doubles, which hold whole byte counts exactly up to 2^53.
    for (const auto& row : *results->Items()) {
        rows.append(QJsonObject{{"path", row->storageFile() ? row->storageFile()->Path() : QString()},
                                {"size", static_cast<double>(row->size())},
                                {"sizetext", row->sizetext()}});
    }
    // A password counts as requested when it is present but empty; no password at all and a
    // non-empty one both give false.
    const QJsonObject out{
        {"result", result},
        {"passwordRequested", packer._password.has_value() && packer._password->isEmpty()},
        {"cancelOn", packer.cancelOn},
        {"resultFolder", pathOrNull(packer.resultFolder)},
        {"resultsFolder", pathOrNull(results->storageFolder())},
        {"rows", rows},
        {"progressText", progressText.Text()},
        {"progressValue", progressBar.Value()},
        // The storage or format layer's message for the first failure; null when none.
        {"cause", packer.failureReason().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(packer.failureReason())},
    };
    // The compact form keeps the object on one line, and std::endl flushes it before the program
    // exits.
    std::cout << QJsonDocument(out).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    return 0;
}
