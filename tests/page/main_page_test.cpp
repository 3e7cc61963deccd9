// The page's construction, its markup and the wiring of its elements.

#include "page_fixture.h"

#include "platform/settings/application_data.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <map>

using pagetest::PageFixture;
using pagetest::visibilityOf;

namespace {

// Every named element of the page with its kind.
const std::pair<const char*, const char*> kElements[] = {
    {"ButtonStyleMain", "ui::Style"},
    {"ButtonMainMaster", "ui::Button"},
    {"ButtonSecondaryMaster", "ui::Button"},
    {"TextSubtitlesMaster", "ui::TextBlock"},
    {"gridTopBanner", "ui::Grid"},
    {"gridMain", "ui::Grid"},
    {"gridControls1", "ui::VariableSizedWrapGrid"},
    {"gridDestination", "ui::VariableSizedWrapGrid"},
    {"gridPassword", "ui::Grid"},
    {"gridResults", "ui::Grid"},
    {"gridControls2", "ui::VariableSizedWrapGrid"},
    {"gridListview", "ui::Grid"},
    {"listviewResults", "ui::ListView"},
    {"btnPack", "ui::Button"},
    {"gridPin", "ui::Grid"},
    {"btnPin", "ui::Button"},
    {"textAdded", "ui::TextBlock"},
    {"btnUnpin", "ui::Button"},
    {"gridResultsTop", "ui::Grid"},
    {"gridProgress", "ui::Grid"},
    {"gridResultsReady", "ui::Grid"},
    {"btnCancel", "ui::Button"},
    {"textblockCancel", "ui::TextBlock"},
    {"gridResultsSuccess", "ui::Grid"},
    {"gridResultsFail", "ui::Grid"},
    {"textResultsFail", "ui::TextBlock"},
    {"btnResultsFolder", "ui::Button"},
    {"textResultsSuccess", "ui::TextBlock"},
    {"progressBar", "ui::ProgressBar"},
    {"textProgress", "ui::TextBlock"},
    {"textPasswordBox", "ui::StackPanel"},
    {"btnPassword", "ui::Button"},
    {"btnPasswordCancel", "ui::Button"},
    {"String39", "ui::TextBlock"},
    {"textPassword", "ui::PasswordBox"},
    {"btnDestination", "ui::Button"},
    {"btnDefaultDestination", "ui::Button"},
    {"btnBack", "ui::Button"},
    {"textDefaultDestination", "ui::TextBlock"},
    {"textDefaultDestinationSubtitle", "ui::TextBlock"},
    {"btnUnpack", "ui::Button"},
    {"btnConvert", "ui::Button"},
    {"gridSupport", "ui::Grid"},
    {"buttonFeedbackHub", "ui::Button"},
    {"buttonWeb", "ui::Button"},
    {"buttonResults", "ui::Button"},
    {"buttonHelp", "ui::Button"},
};

// Takes a snapshot of the stored elements, keyed by connection number. It holds the pointers
// themselves, so comparing two snapshots shows a field that was filled, emptied or given another
// object in between.
std::map<int, QObject*> elementFields(const velmor::MainPage& page)
{
    std::map<int, QObject*> fields;
    for (const auto& [name, kind] : kElements) {
        const int id = page.connectionIdOf(QLatin1String(name));
        fields[id] = page.elementOf(id);
    }
    return fields;
}

// ---- Construction ----------------------------------------------------------

TEST_F(PageFixture, EveryNamedElementIsStoredUnderItsNameAndKind)
{
    // Collects the numbers of fields and template elements together, because Connect is told which
    // element it gets by number alone, and a shared number would make two of them
    // indistinguishable.
    std::set<int> ids;
    for (const auto& [name, kind] : kElements) {
        const int id = page->connectionIdOf(QLatin1String(name));
        ASSERT_NE(id, 0) << name;
        EXPECT_TRUE(ids.insert(id).second) << name << " shares its number";
        QObject* element = page->elementOf(id);
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(element->objectName(), QLatin1String(name));
        // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
        // addresses.
        EXPECT_STREQ(element->metaObject()->className(), kind) << name;
    }
    // The row template's two elements are sites too, without a field.
    for (const char* templateElement : {"resultRowGrid", "resultRowButton"}) {
        const int id = page->connectionIdOf(QLatin1String(templateElement));
        EXPECT_NE(id, 0);
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_EQ(page->elementOf(id), nullptr);
    }
}

TEST_F(PageFixture, ConstructionShowsTheWelcomePanelAlone)
{
    for (const char* shown : {"gridControls1", "gridControls2"}) {
        // Visibility is the element's own setting, whereas QWidget::isVisible also needs each
        // parent up to the window to be shown, so the second check catches a panel inside a hidden
        // one.
        EXPECT_EQ(visibilityOf(*page, shown), ui::Visibility::Visible) << shown;
        EXPECT_TRUE(qobject_cast<QWidget*>(page->elementOf(page->connectionIdOf(QLatin1String(shown))))->isVisible());
    }
    for (const char* collapsed : {"gridDestination", "gridPassword", "gridResults", "gridListview", "buttonResults",
                                  "gridSupport", "textAdded"}) {
        EXPECT_EQ(visibilityOf(*page, collapsed), ui::Visibility::Collapsed) << collapsed;
    }
    EXPECT_EQ(page->_actionType, velmor::MainPage::actionUnpack);
    EXPECT_TRUE(page->_contentLoaded);
    EXPECT_EQ(page->listviewResults->count(), 0);
    EXPECT_EQ(page->resultsItem->Items()->Size(), 0u);
    // The results container is the page's data context, and so the list's.
    const auto* context = std::any_cast<Compress::fileItemPtr>(&page->listviewResults->DataContext());
    // The pointer form of any_cast returns null for another type instead of throwing, so this
    // assertion must stand before the dereference. Comparing the shared pointers checks for the
    // same object, not an equal one.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(*context, page->resultsItem);
}

TEST_F(PageFixture, ConstructionSetsTheProductValuesAndStartsTheServices)
{
    EXPECT_EQ(Common::Globals::appName, "Zip Velmor");
    EXPECT_EQ(Common::Globals::appPrefix, "zorerurir");
    EXPECT_EQ(Common::Globals::legacyPrefix, "zip");
    auto& values = settings::ApplicationData::Current().LocalSettings().Values();
    EXPECT_EQ(values.Lookup(QStringLiteral("priorRun")), QStringLiteral("1"));
    EXPECT_EQ(values.Lookup(QStringLiteral("TS_PACKAGENAME")), QStringLiteral("zip"));
}

TEST_F(PageFixture, TheMarkupTextsComeFromTheStringResources)
{
    // A resource key joins a name and a property with a backslash, doubled here by C++ escaping.
    // The name need not match the element: btnPasswordCancel takes its text from String20 and
    // buttonHelp its tip from strHelp.
    EXPECT_EQ(page->btnPasswordCancel->Content(), pagetest::text("String20\\Content"));
    EXPECT_EQ(page->String39->Text(), pagetest::text("String39\\Text"));
    EXPECT_EQ(page->textPassword->placeholderText(), pagetest::text("strPasswordBox\\PlaceholderText"));
    EXPECT_EQ(page->buttonHelp->toolTip(), pagetest::text("strHelp\\ToolTip"));
}

TEST_F(PageFixture, ASecondInitializeComponentLoadsNothing)
{
    const auto fields = elementFields(*page);
    // The field snapshot alone would miss objects that were created but not stored, so the
    // descendants are counted as well.
    const auto children = page->findChildren<QObject*>().size();
    page->InitializeComponent();
    EXPECT_EQ(elementFields(*page), fields);
    EXPECT_EQ(page->findChildren<QObject*>().size(), children);
}

TEST_F(PageFixture, ConnectWithAnUnknownNumberStoresNothingButMarksTheContentLoaded)
{
    const auto fields = elementFields(*page);
    // The object lives on the stack, so a page that kept its address would be left with a dangling
    // pointer after the test. The snapshots show that no named field took it.
    ui::Grid stray;
    for (int unknown : {0, -1, 10'000}) {
        // Connect sets the flag on each call, so it is cleared again for every number; otherwise
        // the first would satisfy the check for all three.
        page->_contentLoaded = false;
        page->Connect(unknown, &stray);
        EXPECT_TRUE(page->_contentLoaded) << unknown;
        EXPECT_EQ(elementFields(*page), fields) << unknown;
    }
}

TEST_F(PageFixture, ConnectRefusesAnElementOfTheWrongKind)
{
    ui::Button notAGrid;
    EXPECT_THROW(page->Connect(page->connectionIdOf(QStringLiteral("gridPassword")), &notAGrid), ui::MarkupError);
    // The earlier element must survive; storing the result of a failed cast before checking it
    // would have left null here.
    EXPECT_NE(page->gridPassword, nullptr);
}

// A page built from a markup in which gridPassword is a button.
class WrongKindPage : public velmor::MainPage {
public:
    // The macro has to be a string literal, as it is joined with the file name at compile time.
    WrongKindPage() : MainPage(QStringLiteral(VELMOR_TEST_DATA_DIR "/wrong_kind.ui"), nullptr) {}
};

TEST(PageMarkup, AnElementOfTheWrongKindFailsTheConstruction)
{
    try {
        WrongKindPage page;
        // FAIL returns from the test without throwing a MarkupError, so it is not mistaken for the
        // error expected below.
        FAIL() << "the page was constructed";
    } catch (const ui::MarkupError& error) {
        EXPECT_NE(std::string(error.what()).find("gridPassword"), std::string::npos) << error.what();
    }
}

// ---- Results list ----------------------------------------------------------

QString shownText(ui::ListView* list, int row, const char* block)
{
    // The two bracketed results stand for a row without a container and a row without such a
    // binding. They differ from the names and sizes used here, so the caller's comparison fails
    // with a readable text instead of the helper following a null pointer.
    QWidget* container = list->ContainerFromIndex(row);
    if (!container) {
        return QStringLiteral("<not shown>");
    }
    for (auto* text : container->findChildren<ui::TextBlock*>()) {
        if (text->TextBinding() == QLatin1String(block)) {
            return text->Text();
        }
    }
    return QStringLiteral("<no binding>");
}

TEST_F(PageFixture, TheResultsListShowsTheContainersRowsAndClears)
{
    page->showResults(true);
    QApplication::processEvents();
    const auto first = addRow(QStringLiteral("report.pdf"), 1536);
    addRow(QStringLiteral("notes.txt"), 12);
    EXPECT_EQ(page->listviewResults->count(), 2);
    EXPECT_EQ(shownText(page->listviewResults, 0, "name"), "report.pdf");
    // The expected size comes from the row object itself, so this checks the binding and not how
    // 1536 bytes are written out.
    EXPECT_EQ(shownText(page->listviewResults, 0, "sizetext"), first->sizetext());
    EXPECT_EQ(shownText(page->listviewResults, 1, "name"), "notes.txt");
    const auto* context = std::any_cast<Compress::fileItemPtr>(
        &dynamic_cast<ui::FrameworkElement*>(page->listviewResults->ContainerFromIndex(0))->DataContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(*context, first);

    // Only the collection is changed; the list has to follow on its own and drop the containers of
    // the old rows.
    page->resultsItem->Items()->Clear();
    EXPECT_EQ(page->listviewResults->count(), 0);
    EXPECT_EQ(page->listviewResults->ContainerFromIndex(0), nullptr);
}

TEST_F(PageFixture, DraggingRowsOffersTheirFilesAsAUriListToCopy)
{
    const auto a = addRow(QStringLiteral("a.txt"), 1);
    addRow(QStringLiteral("b.txt"), 2);
    const auto c = addRow(QStringLiteral("c d.txt"), 3);
    // Rows 0 and 2 are dragged and row 1 is left out, so a list that offered all rows, or a range,
    // would fail. The space in the third name has to survive the trip into a URL.
    const auto package = page->listviewResults->prepareDrag({0, 2});
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->RequestedOperation(), ui::DataPackageOperation::Copy);
    EXPECT_EQ(package->dropActions(), Qt::DropActions(Qt::CopyAction));
    const auto data = package->toMimeData();
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});  // files only, no text
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(a->storageFile()->Path()),
                                         QUrl::fromLocalFile(c->storageFile()->Path())}));
}

// ---- Cancel and back -------------------------------------------------------

TEST_F(PageFixture, PasswordCancelLeavesThePromptWithoutCancellingAnything)
{
    page->currentPacker = std::make_shared<Compress::Packer>();
    page->showPasswordPrompt();
    // This button shares btnCancel_Click with btnCancel, yet here it must only close the prompt
    // and leave the engine's cancelOn unset.
    page->btnPasswordCancel->click();
    EXPECT_EQ(visibilityOf(*page, "gridControls1"), ui::Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "gridPassword"), ui::Visibility::Collapsed);
    EXPECT_FALSE(page->currentPacker->cancelOn);
}

TEST_F(PageFixture, CancelStopsTheRunningOperationAndLeavesItsOutcome)
{
    page->currentPacker = std::make_shared<Compress::Packer>();
    page->showResults(true);
    // The first click asks the engine to stop and keeps the progress panel. updateResultsFailed
    // then plays the part of the engine reporting its end, after which the same button closes the
    // results.
    page->btnCancel->click();
    EXPECT_TRUE(page->currentPacker->cancelOn);
    EXPECT_EQ(visibilityOf(*page, "gridProgress"), ui::Visibility::Visible);  // until the engine stops
    EXPECT_EQ(visibilityOf(*page, "gridControls1"), ui::Visibility::Collapsed);

    page->updateResultsFailed(QStringLiteral("stopped"));
    page->btnCancel->click();
    EXPECT_EQ(visibilityOf(*page, "gridControls1"), ui::Visibility::Visible);
    EXPECT_EQ(visibilityOf(*page, "gridResults"), ui::Visibility::Collapsed);
}

TEST_F(PageFixture, BackCancelsTheLatestEngineAndShowsTheWelcomePanel)
{
    page->showDestination(velmor::MainPage::actionPack);
    page->btnBack->click();  // no engine yet
    EXPECT_EQ(visibilityOf(*page, "gridControls1"), ui::Visibility::Visible);

    page->currentPacker = std::make_shared<Compress::Packer>();
    page->showDestination(velmor::MainPage::actionPack);
    page->btnBack->click();
    EXPECT_TRUE(page->currentPacker->cancelOn);
    EXPECT_EQ(visibilityOf(*page, "gridDestination"), ui::Visibility::Collapsed);
    EXPECT_EQ(visibilityOf(*page, "gridControls1"), ui::Visibility::Visible);
}

// ---- Wiring ----------------------------------------------------------------

// A page that records which handler each element reaches, with the sender
// and, for the row template's elements, the row it found there.
class RecordingPage : public velmor::MainPage {
public:
    // row is filled from whatever fileItemPtr the sender's data context holds. The page's own
    // context has that type as well, so a value here does not prove that the sender sits in a list
    // row. key stays None except for textPassword_KeyUp.
    struct Call {
        std::string handler;
        QObject* sender;
        Compress::fileItemPtr row;
        ui::VirtualKey key = ui::VirtualKey::None;
    };
    std::vector<Call> calls;

protected:
    // The context is read while the handler runs, so the entry shows what the handler itself would
    // have found. A sender that is no FrameworkElement, or has another kind of context, leaves row
    // null.
    void record(const char* handler, QObject* sender)
    {
        Compress::fileItemPtr row;
        if (const auto* element = dynamic_cast<ui::FrameworkElement*>(sender)) {
            if (const auto* context = std::any_cast<Compress::fileItemPtr>(&element->DataContext())) {
                row = *context;
            }
        }
        calls.push_back({handler, sender, row});
    }

// Defines a handler that records and does not call MainPage, so the real action behind a click is
// not carried out in these tests. With override, a handler whose name or signature no longer
// matches the base class stops the build.
#define VELMOR_RECORD(handler)                                                   \
    void handler(QObject* sender, const ui::RoutedEventArgs&) override          \
    {                                                                            \
        record(#handler, sender);                                                \
    }
    VELMOR_RECORD(btnPack_Click)
    VELMOR_RECORD(btnPin_Click)
    VELMOR_RECORD(btnUnpin_Click)
    VELMOR_RECORD(btnCancel_Click)
    VELMOR_RECORD(btnResultsFolder_Click)
    VELMOR_RECORD(btnPassword_Click)
    VELMOR_RECORD(btnDestination_Click)
    VELMOR_RECORD(btnDefaultDestination_Click)
    VELMOR_RECORD(btnBack_Click)
    VELMOR_RECORD(btnUnpack_Click)
    VELMOR_RECORD(btnPackFolder_Click)
    VELMOR_RECORD(buttonFeedbackHub_Click)
    VELMOR_RECORD(buttonWeb_Click)
    VELMOR_RECORD(buttonResults_Click)
    VELMOR_RECORD(buttonSupport_Click)
    VELMOR_RECORD(ShowInExplorer_Click)
#undef VELMOR_RECORD

    void textPassword_KeyUp(QObject* sender, ui::KeyRoutedEventArgs& e) override
    {
        // The key is set before the base handler runs: on Enter that one calls btnPassword_Click,
        // which appends an entry of its own, and calls.back() would then be the wrong one.
        record("textPassword_KeyUp", sender);
        calls.back().key = e.Key;
        MainPage::textPassword_KeyUp(sender, e);  // Enter goes on to btnPassword_Click
    }
    void Grid_DoubleTapped(QObject* sender, ui::DoubleTappedRoutedEventArgs&) override
    {
        record("Grid_DoubleTapped", sender);
    }
    void listviewResults_DragItemsStarting(QObject* sender, ui::DragItemsStartingEventArgs& e) override
    {
        // The base handler is still needed here because it fills the drag package that prepareDrag
        // returns.
        record("listviewResults_DragItemsStarting", sender);
        MainPage::listviewResults_DragItemsStarting(sender, e);
    }
};

TEST(PageWiring, EachButtonReachesItsHandler)
{
    // Not every handler is named after its button: btnPasswordCancel shares btnCancel_Click,
    // btnConvert leads to btnPackFolder_Click and buttonHelp to buttonSupport_Click.
    const std::pair<const char*, const char*> table[] = {
        {"btnPack", "btnPack_Click"},
        {"btnPin", "btnPin_Click"},
        {"btnUnpin", "btnUnpin_Click"},
        {"btnCancel", "btnCancel_Click"},
        {"btnResultsFolder", "btnResultsFolder_Click"},
        {"btnPassword", "btnPassword_Click"},
        {"btnPasswordCancel", "btnCancel_Click"},
        {"btnDestination", "btnDestination_Click"},
        {"btnDefaultDestination", "btnDefaultDestination_Click"},
        {"btnBack", "btnBack_Click"},
        {"btnUnpack", "btnUnpack_Click"},
        {"btnConvert", "btnPackFolder_Click"},
        {"buttonFeedbackHub", "buttonFeedbackHub_Click"},
        {"buttonWeb", "buttonWeb_Click"},
        {"buttonResults", "buttonResults_Click"},
        {"buttonHelp", "buttonSupport_Click"},
    };
    RecordingPage page;
    for (const auto& [button, handler] : table) {
        page.calls.clear();
        auto* element = qobject_cast<ui::Button*>(page.elementOf(page.connectionIdOf(QLatin1String(button))));
        ASSERT_NE(element, nullptr) << button;
        // click() does nothing on a disabled button, so each one is enabled first, whatever state
        // the page gave it.
        element->setIsEnabled(true);
        element->click();
        ASSERT_EQ(page.calls.size(), 1u) << button;
        EXPECT_EQ(page.calls[0].handler, handler) << button;
        EXPECT_EQ(page.calls[0].sender, element) << button;
    }
}

TEST(PageWiring, EnterInThePasswordBoxRetriesAndOtherKeysDoNot)
{
    RecordingPage page;
    page.show();
    // X gives one key-up entry and stops there. Return gives a second one, and the base handler
    // then calls btnPassword_Click, which makes three entries in this order.
    QTest::keyClick(page.textPassword, Qt::Key_X);
    QTest::keyClick(page.textPassword, Qt::Key_Return);
    std::vector<std::string> handlers;
    for (const auto& call : page.calls) {
        handlers.push_back(call.handler);
    }
    EXPECT_EQ(handlers, (std::vector<std::string>{"textPassword_KeyUp", "textPassword_KeyUp", "btnPassword_Click"}));
    EXPECT_EQ(page.calls[0].key, ui::VirtualKey('X'));
    EXPECT_EQ(page.calls[1].key, ui::VirtualKey::Enter);
    EXPECT_EQ(page.calls[0].sender, page.textPassword);
}

TEST(PageWiring, TheRowTemplatesElementsReachTheirHandlersWithTheirOwnRow)
{
    testsupport::TempDir dir;
    const auto folder = storage::StorageFolder::fromPath(dir.path());
    RecordingPage page;
    page.resize(900, 700);
    page.show();
    page.showResults(true);
    QApplication::processEvents();
    std::vector<Compress::fileItemPtr> rows;
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
        auto row = std::make_shared<Compress::fileItem>();
        row->setStorageFile(folder->createFile(QString::fromLatin1(name), storage::CreationCollisionOption::ReplaceExisting));
        page.resultsItem->Items()->Append(row);
        rows.push_back(row);
    }
    // Row 0 is selected while rows 2 and 1 are used, so an entry that followed the selection
    // instead of the sender would be found out.
    page.listviewResults->setSelectedIndexes({0});

    auto* grid = qobject_cast<ui::Grid*>(page.listviewResults->ContainerFromIndex(2));
    ASSERT_NE(grid, nullptr);
    // The double click lands two pixels from the left edge at half height, aimed at the grid
    // itself and not at something inside it.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, grid->height() / 2));
    auto* button = page.listviewResults->ContainerFromIndex(1)->findChild<ui::Button*>();
    ASSERT_NE(button, nullptr);
    button->click();

    std::vector<std::pair<std::string, Compress::fileItemPtr>> seen;
    for (const auto& call : page.calls) {
        seen.emplace_back(call.handler, call.row);
    }
    // Each entry must carry the row its own element belongs to: the double tap on container 2
    // gives rows[2] and the button in container 1 gives rows[1].
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, Compress::fileItemPtr>>{
                        {"Grid_DoubleTapped", rows[2]}, {"ShowInExplorer_Click", rows[1]}}));

    page.calls.clear();
    // prepareDrag calls the handler before it returns, with the list as sender and not a row, so
    // the sender's context does not tell which row is being dragged.
    const auto package = page.listviewResults->prepareDrag({1});
    ASSERT_EQ(page.calls.size(), 1u);
    EXPECT_EQ(page.calls[0].handler, "listviewResults_DragItemsStarting");
    EXPECT_EQ(page.calls[0].sender, page.listviewResults);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->storageItems().front(), rows[1]->storageFile());
}

} // namespace
