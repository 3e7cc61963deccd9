#pragma once

#include "archive/file_item.h"
#include "archive/packer.h"
#include "platform/appmodel/activation_args.h"
#include "platform/appmodel/completion.h"
#include "platform/notifications/secondary_tile.h"
#include "platform/notifications/toast_notification.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "platform/ui/button.h"
#include "platform/ui/events.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_view.h"
#include "platform/ui/markup_loader.h"
#include "platform/ui/page.h"
#include "platform/ui/password_box.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/stack_panel.h"
#include "platform/ui/style.h"
#include "platform/ui/text_block.h"
#include "platform/ui/variable_sized_wrap_grid.h"

#include <QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace velmor {

// The app's only page: the welcome, destination, password and results panels
// and the support panel, built from its markup (MainPage.ui). Its data context
// is the results container, whose Items the results list shows.
class MainPage : public ui::Page, public ui::IComponentConnector {
    Q_OBJECT
public:
    // The action chosen before the destination.
    enum actionType : std::int32_t {
        actionUnpack = 0,
        actionConvertArchive = 1,
        actionPack = 2,
        actionPackFolder = 3,
        actionUnpackOpen = 4,
        actionUnpackFlat = 5,
    };

    explicit MainPage(QWidget* parent = nullptr);
    ~MainPage() override;

    // A comfortable first size, in proportion to the desktop's text size.
    QSize sizeHint() const override;

    // Loads the markup, once: a second call does nothing.
    void InitializeComponent();
    // Stores the element of a connection site and attaches its handlers; a
    // number that names no site stores nothing. Throws ui::MarkupError for an
    // element of the wrong kind.
    void Connect(int connectionId, QObject* target) override;
    int connectionIdOf(const QString& elementName) const override;
    // The element stored for a connection site; null for sites of the row
    // template and for numbers that name no site.
    QObject* elementOf(int connectionId) const;

    // Takes the activated files as the archives to unpack.
    void NavigateToFilePage();
    // Acts on a launch's arguments ("lastfolder" opens the remembered folder).
    QCoro::Task<void> handleTileActivation(QString arguments);

    void OnNavigatedTo(const ui::NavigationEventArgs& e) override;

    // The panels. Each view is the visibility of the containers; these switch it.
    void hideAllPanels();
    void showWelcome();
    void showDestination(actionType action);
    void showPasswordPrompt();
    void showResults(bool show);
    void updateProgress(const QString& text);
    void updateResultsReady(std::shared_ptr<storage::StorageFolder> folder);
    void showResultsSuccess();
    void updateResultsFailed(const QString& text);
    void showResultsFail();
    // ---- Operations, choosing inputs, destination memory

    // Runs the recorded action on the stored input into destinationFolder.
    QCoro::Task<void> processIntoDestinationFolder();
    // The three operations: each drives a new engine object and shows its
    // outcome; the engine's result.
    QCoro::Task<bool> unpackFiles(std::vector<std::shared_ptr<storage::StorageFile>> _Files);
    QCoro::Task<bool> packFiles(std::vector<std::shared_ptr<storage::StorageFile>> _Files);
    QCoro::Task<bool> packFolder(std::shared_ptr<storage::StorageFolder> _Folder);

    // The extensions the archive picker offers, in order.
    static const QStringList& archiveFileTypes();

    // Writes one local setting; throws settings::Error when it cannot be stored.
    void setLocalSettings(const QString& key, const QString& value);
    // The restore: resolves falToken to previousDestinationFolder.
    QCoro::Task<void> getPreviousDestinationFolder();
    // Completes once the restore of the remembered destination folder, started
    // at construction, has finished (at once when it finished long ago).
    QCoro::Task<void> restoreFinished();

    // ---- Results, launcher tile, support

    // The completion toast: announces a success; activating it opens what
    // btnResultsFolder opens at that moment.
    void showNotificationSuccess();
    // The toast's payload, as showNotificationSuccess builds it.
    static QString successToastPayload();
    // Raised on the toast's own thread: hands over to the UI thread, then
    // runs btnResultsFolder_Click there.
    void Toast_Activated(const std::shared_ptr<notifications::ToastNotification>& sender, const std::any& args);
    // Opens the folder in the file browser, when one is given; completes once
    // the launcher has answered.
    QCoro::Task<void> LaunchFolder(std::shared_ptr<storage::StorageFolder> folder);

    // The launcher tile of the last destination folder.
    static const QString tileTemplateMedium;
    static const QString tileTemplateWide;
    // Shows the remembered folder on the pinned tile; never fails.
    QCoro::Task<void> UpdateLastDestinationTile();
    // Puts the remembered folder's name on the tile; runs to its end without
    // waiting, and drops every failure.
    QCoro::Task<void> UpdateSecondaryTile(std::shared_ptr<notifications::SecondaryTile> tile);
    // The element's rectangle in its window's coordinates; empty for none.
    static QRectF GetElementRect(const QWidget* element);
    // Ends the pin confirmation, on its timer's first tick.
    void fadeText(QObject* sender, const ui::EventArgs& e);

    // The support web site's address; none: the deployment's.
    std::optional<QString> supportAddress;

    using StorageFilePtr = std::shared_ptr<storage::StorageFile>;
    using StorageFolderPtr = std::shared_ptr<storage::StorageFolder>;

    actionType _actionType = actionUnpack;
    // A new choice replaces the list; a running operation keeps the one it got.
    std::shared_ptr<std::vector<StorageFilePtr>> stashedFiles;
    StorageFolderPtr stashedFolder;
    StorageFolderPtr destinationFolder;
    StorageFolderPtr previousDestinationFolder;
    std::shared_ptr<Compress::Packer> currentPacker;
    std::optional<QString> falToken;
    Compress::fileItemPtr resultsItem;
    // The arguments of the latest file activation, read by NavigateToFilePage.
    std::shared_ptr<appmodel::FileActivatedEventArgs> _fileEventArgs;

    // The named elements of the markup.
    ui::Style* ButtonStyleMain = nullptr;
    ui::Button* ButtonMainMaster = nullptr;
    ui::Button* ButtonSecondaryMaster = nullptr;
    ui::TextBlock* TextSubtitlesMaster = nullptr;
    ui::Grid* gridTopBanner = nullptr;
    ui::Grid* gridMain = nullptr;
    ui::VariableSizedWrapGrid* gridControls1 = nullptr;
    ui::VariableSizedWrapGrid* gridDestination = nullptr;
    ui::Grid* gridPassword = nullptr;
    ui::Grid* gridResults = nullptr;
    ui::VariableSizedWrapGrid* gridControls2 = nullptr;
    ui::Grid* gridListview = nullptr;
    ui::ListView* listviewResults = nullptr;
    ui::Button* btnPack = nullptr;
    ui::Grid* gridPin = nullptr;
    ui::Button* btnPin = nullptr;
    ui::TextBlock* textAdded = nullptr;
    ui::Button* btnUnpin = nullptr;
    ui::Grid* gridResultsTop = nullptr;
    ui::Grid* gridProgress = nullptr;
    ui::Grid* gridResultsReady = nullptr;
    ui::Button* btnCancel = nullptr;
    ui::TextBlock* textblockCancel = nullptr;
    ui::Grid* gridResultsSuccess = nullptr;
    ui::Grid* gridResultsFail = nullptr;
    ui::TextBlock* textResultsFail = nullptr;
    ui::Button* btnResultsFolder = nullptr;
    ui::TextBlock* textResultsSuccess = nullptr;
    ui::ProgressBar* progressBar = nullptr;
    ui::TextBlock* textProgress = nullptr;
    ui::StackPanel* textPasswordBox = nullptr;
    ui::Button* btnPassword = nullptr;
    ui::Button* btnPasswordCancel = nullptr;
    ui::TextBlock* String39 = nullptr;
    ui::PasswordBox* textPassword = nullptr;
    ui::Button* btnDestination = nullptr;
    ui::Button* btnDefaultDestination = nullptr;
    ui::Button* btnBack = nullptr;
    ui::TextBlock* textDefaultDestination = nullptr;
    ui::TextBlock* textDefaultDestinationSubtitle = nullptr;
    ui::Button* btnUnpack = nullptr;
    ui::Button* btnConvert = nullptr;
    ui::Grid* gridSupport = nullptr;
    ui::Button* buttonFeedbackHub = nullptr;
    ui::Button* buttonWeb = nullptr;
    ui::Button* buttonResults = nullptr;
    ui::Button* buttonHelp = nullptr;

    bool _contentLoaded = false;

protected:
    // A page built from other markup, for pages that share this one's code.
    MainPage(QString markupPath, QWidget* parent);

    // Element handlers, attached by Connect. Virtual, so a derived page can
    // watch what the elements reach.
    virtual void listviewResults_DragItemsStarting(QObject* sender, ui::DragItemsStartingEventArgs& e);
    virtual void btnPack_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnPin_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnUnpin_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnCancel_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnResultsFolder_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnPassword_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void textPassword_KeyUp(QObject* sender, ui::KeyRoutedEventArgs& e);
    virtual void btnDestination_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnDefaultDestination_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnBack_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnUnpack_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void btnPackFolder_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void buttonFeedbackHub_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void buttonWeb_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void buttonResults_Click(QObject* sender, const ui::RoutedEventArgs& e);
    virtual void buttonSupport_Click(QObject* sender, const ui::RoutedEventArgs& e);
    // The two handlers of the results list's row template.
    virtual void Grid_DoubleTapped(QObject* sender, ui::DoubleTappedRoutedEventArgs& e);
    virtual void ShowInExplorer_Click(QObject* sender, const ui::RoutedEventArgs& e);

private:
    struct ConnectionSite;
    static const std::vector<ConnectionSite>& connectionSites();

    // Construction, in order; see the constructor.
    void setProductValues();
    void createResultsContainer();
    void startServices();
    void writeFirstStartMarker();
    // Seams for the destination memory and the Start tile, which arrive with
    // their own change: reading the remembered folder's token, starting its
    // restore, and the pin and unpin buttons.
    void getLocalSettings();
    void startPreviousDestinationFolder();
    void setupUIVisibility();

    // Operations, choosing inputs, destination memory.
    std::vector<std::shared_ptr<storage::StorageFile>> stashedFileList() const;
    // The steps every operation starts with; the new engine object.
    std::shared_ptr<Compress::Packer> startOperation();
    void showPackOutcome(bool ok, const Compress::Packer& packer);
    // The steps both pack operations share around the engine's own.
    QCoro::Task<bool> runPack(const char* what, std::function<QCoro::Task<bool>(Compress::Packer&)> run);
    QCoro::Task<void> chooseFiles(QStringList fileTypes, QString commitKey, actionType action);
    QCoro::Task<void> chooseFolderToPack();
    QCoro::Task<void> showDestinationAfterRestore();
    QCoro::Task<void> chooseDestination();
    appmodel::Completion restored_;

    // The asynchronous bodies of the pin, unpin and support handlers.
    QCoro::Task<void> pinTile(QPointer<QWidget> button);
    QCoro::Task<void> unpinTile(QPointer<QWidget> button);
    QCoro::Task<void> openFeedbackHub();
    QCoro::Task<void> openSupportSite();

    // Lets a toast's activation, on its own thread, reach the page only while
    // the page exists.
    struct ToastRoute {
        std::mutex mutex;
        MainPage* page = nullptr;
    };
    class ToastRouteOwner {
    public:
        ~ToastRouteOwner();
        std::shared_ptr<ToastRoute> route(MainPage* page);

    private:
        std::shared_ptr<ToastRoute> route_;
    };

    QString markupPath_;
    ToastRouteOwner toastRoute_;
};

} // namespace velmor
