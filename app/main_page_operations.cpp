// Running an operation for the chosen action, showing its outcome, the password retry, cancel and back.

#include "main_page.h"

#include "common/globals.h"
#include "platform/appmodel/fire_and_forget.h"

#include <QLoggingCategory>
#include <QPointer>

namespace velmor {

namespace {

Q_LOGGING_CATEGORY(lcOperations, "velmor.page.operations", QtInfoMsg)

QString localize(const char* key)
{
    return Common::Globals::localize(QLatin1String(key));
}

// Tells a cancelled run from a failed one by the packer's own flag, which btnCancel_Click and
// btnBack_Click set, so it has to be given the packer that ran.
QString failureText(const Compress::Packer& packer)
{
    return localize(packer.cancelOn ? "strCanceled" : "strErrorEncountered");
}

// The pointer is null when the thrown object was not a std::exception, as in the catch (...)
// branches; the log then carries a fixed text instead of what().
void logStepFailure(const char* operation, const std::exception* e)
{
    qCWarning(lcOperations).noquote() << operation << "stopped:" << (e ? e->what() : "an unknown error");
}

} // namespace

// Returns a copy, so the operation can consume its list while the stash stays whole for
// btnPassword_Click to run the same files again. Without a stash the result is an empty list.
std::vector<MainPage::StorageFilePtr> MainPage::stashedFileList() const
{
    return stashedFiles ? *stashedFiles : std::vector<StorageFilePtr>{};
}

QCoro::Task<void> MainPage::processIntoDestinationFolder()
{
    showResults(true);
    try {
        switch (_actionType) {
        case actionUnpack:
            co_await unpackFiles(stashedFileList());
            break;
        case actionPack:
            co_await packFiles(stashedFileList());
            break;
        case actionPackFolder:
            co_await packFolder(stashedFolder);
            break;
        default:
            break;
        }
    } catch (...) {
        // Each operation shows its own outcome; nothing is left to do here.
    }
}

// Makes a fresh packer for each run, so a cancelOn set on an earlier one does not carry over. The
// caller keeps the returned pointer in its coroutine frame, which holds the packer alive even if
// currentPacker is replaced or the page goes away while the work is suspended.
std::shared_ptr<Compress::Packer> MainPage::startOperation()
{
    auto packer = std::make_shared<Compress::Packer>();
    currentPacker = packer;
    resultsItem->Items()->Clear();
    packer->resultsItem = resultsItem;
    resultsItem->setStorageFolder(destinationFolder);
    packer->progressBar = progressBar;
    packer->progressLabel = textProgress;
    packer->_destinationFolder = destinationFolder;
    return packer;
}

// Runs one attempt and picks the next view from its result. The password comes from textPassword,
// not from a parameter, so a retry is simply another call with the same files.
QCoro::Task<bool> MainPage::unpackFiles(std::vector<StorageFilePtr> _Files)
{
    // Turns null if the page is destroyed during the co_await; after resuming, no member may be
    // touched until it has been checked.
    const QPointer<MainPage> self(this);
    bool ok = false;
    try {
        const std::shared_ptr<Compress::Packer> unpacker = startOperation();
        const QString typed = textPassword->Password();
        // An empty box leaves _password unset instead of setting it to an empty string, because a
        // set but empty password is what asks for the prompt further down.
        if (!typed.isEmpty()) {
            unpacker->_password = typed;
        }
        showResults(true);
        updateProgress(localize("strWorking"));
        ok = co_await unpacker->unpackFiles(std::move(_Files));
        if (!self) {
            co_return ok;
        }
        if (ok) {
            // After a failure, a password that is set but empty brings up the prompt, while an
            // unset one or a typed "abc" still in place leads to the failure text.
            updateResultsReady(unpacker->resultFolder);
        } else if (unpacker->_password && unpacker->_password->isEmpty()) {
            showPasswordPrompt();
        } else {
            // The box is read again at the next start, so text left here would go along with the
            // next archive.
            textPassword->setPassword(QString());
            updateResultsFailed(failureText(*unpacker));
        }
    } catch (const std::exception& e) {
        logStepFailure("unpacking", &e);
    } catch (...) {
        logStepFailure("unpacking", nullptr);
    }
    co_return ok;
}

QCoro::Task<bool> MainPage::packFiles(std::vector<StorageFilePtr> _Files)
{
    // The list is moved into the callable and out again when it runs, so the callable is good for
    // one call only.
    return runPack("packing files", [files = std::move(_Files)](Compress::Packer& packer) mutable {
        return packer.packFiles(std::move(files));
    });
}

QCoro::Task<bool> MainPage::packFolder(StorageFolderPtr _Folder)
{
    return runPack("packing a folder", [folder = std::move(_Folder)](Compress::Packer& packer) mutable {
        return packer.packFolder(std::move(folder));
    });
}

// Shared body of both pack operations. The callable is taken by value so that it, and the files or
// folder it holds, live in this coroutine's frame until the work ends; what must outlive the
// suspension too, which the string literals passed here do.
QCoro::Task<bool> MainPage::runPack(const char* what, std::function<QCoro::Task<bool>(Compress::Packer&)> run)
{
    const QPointer<MainPage> self(this);
    bool ok = false;
    try {
        const std::shared_ptr<Compress::Packer> packer = startOperation();
        showResults(true);
        updateProgress(localize("strWorking"));
        ok = co_await run(*packer);
        if (self) {
            showPackOutcome(ok, *packer);
        }
    } catch (const std::exception& e) {
        logStepFailure(what, &e);
    } catch (...) {
        logStepFailure(what, nullptr);
    }
    co_return ok;
}

void MainPage::showPackOutcome(bool ok, const Compress::Packer& packer)
{
    if (ok) {
        updateResultsReady(packer.resultFolder);
    } else {
        updateResultsFailed(failureText(packer));
    }
}

void MainPage::btnCancel_Click(QObject*, const ui::RoutedEventArgs&)
{
    // Has to come before the gridProgress test: showPasswordPrompt does not collapse gridProgress,
    // so that test alone would not lead back to the welcome view.
    if (gridPassword->Visibility() == ui::Visibility::Visible) {
        // The engine has finished already; leaving the prompt cancels nothing.
        showWelcome();
        return;
    }
    if (currentPacker) {
        currentPacker->cancelOn = true;
    }
    // While progress is showing, the page stays put and the operation's own ending replaces the
    // view. Once an outcome is shown, gridProgress is collapsed and the same button acts as the
    // way back.
    if (gridProgress->Visibility() == ui::Visibility::Collapsed) {
        showWelcome();
    }
}

void MainPage::btnBack_Click(QObject*, const ui::RoutedEventArgs&)
{
    if (currentPacker) {
        currentPacker->cancelOn = true;
    }
    showWelcome();
}

void MainPage::textPassword_KeyUp(QObject* sender, ui::KeyRoutedEventArgs& e)
{
    if (e.Key == ui::VirtualKey::Enter) {
        btnPassword_Click(sender, ui::RoutedEventArgs{});
    }
}

// Starts over with a new packer; unpackFiles picks up the typed password from the box itself.
void MainPage::btnPassword_Click(QObject*, const ui::RoutedEventArgs&)
{
    appmodel::fireAndForget(unpackFiles(stashedFileList()));
}

} // namespace velmor
