// The page's construction and the wiring of its markup's elements to fields and handlers.

#include "main_page.h"

#include "file_item_rows.h"

#include "common/globals.h"

#include <type_traits>

namespace velmor {

namespace {

const QString kMarkup = QStringLiteral(":/velmor/MainPage.ui");

// The cast gives null both for a missing target and for one of another class, and the message
// tells them apart: it names the class found, or "nothing". A Grid arriving for btnPack is thus
// refused here instead of failing later at its first use as a button.
template <typename Kind>
Kind* elementAs(QObject* target, const char* name)
{
    auto* element = qobject_cast<Kind*>(target);
    if (!element) {
        const char* found = target ? target->metaObject()->className() : "nothing";
        throw ui::MarkupError(QStringLiteral("the element %1 is a %2, not a %3")
                                  .arg(QLatin1String(name), QLatin1String(found),
                                       QLatin1String(Kind::staticMetaObject.className()))
                                  .toStdString());
    }
    return element;
}

} // namespace

// One connection site of the markup: a named element, stored in its field, or
// an element of the row template, which has no field. Its number is its
// position in the table, counted from 1.
struct MainPage::ConnectionSite {
    // The name must match the element's name in the markup, since connectionIdOf searches by it.
    const char* name;
    // Null for the row template's elements, as is read; Connect and elementOf test for that before
    // calling.
    void (*store)(MainPage&, QObject*, const char*);
    QObject* (*read)(const MainPage&);
    // Null for an element without a handler.
    void (*wire)(MainPage&, QObject*, const char*);
};

namespace {

// The expected class comes from the field's own declaration, so changing a field's type changes
// the check with it. The expression page.*Field yields a reference to a pointer, which is why the
// reference is removed before the pointer.
template <auto Field>
void storeElement(MainPage& page, QObject* target, const char* name)
{
    using Kind = std::remove_pointer_t<std::remove_reference_t<decltype(page.*Field)>>;
    page.*Field = elementAs<Kind>(target, name);
}

template <auto Field>
QObject* readElement(const MainPage& page)
{
    return page.*Field;
}

// The page is the connection's context object, so Qt drops the connection when the page is
// destroyed. Handler is a pointer to a virtual member, so a click reaches the override of a
// derived page.
template <auto Handler>
void onClick(MainPage& page, QObject* target, const char* name)
{
    QObject::connect(elementAs<ui::Button>(target, name), &ui::Button::Click, &page, Handler);
}

template <auto Handler>
void onKeyUp(MainPage& page, QObject* target, const char* name)
{
    QObject::connect(elementAs<ui::PasswordBox>(target, name), &ui::PasswordBox::KeyUp, &page, Handler);
}

// Row template sites have no store step, so the cast here is their only check of the element's
// class.
template <auto Handler>
void onDoubleTapped(MainPage& page, QObject* target, const char* name)
{
    QObject::connect(elementAs<ui::Grid>(target, name), &ui::Grid::DoubleTapped, &page, Handler);
}

template <auto Handler>
void onDragItemsStarting(MainPage& page, QObject* target, const char* name)
{
    QObject::connect(elementAs<ui::ListView>(target, name), &ui::ListView::DragItemsStarting, &page, Handler);
}

} // namespace

// The order of the rows is the numbering: ButtonStyleMain is 1 and btnPack, the fourteenth row, is
// 14. connectionIdOf and Connect both work from this table, so inserting a row moves the numbers
// on both sides together. A number kept anywhere else would go stale.
const std::vector<MainPage::ConnectionSite>& MainPage::connectionSites()
{
    using P = MainPage;
    auto named = [](const char* name, auto store, auto read, decltype(ConnectionSite::wire) wire = nullptr) {
        return ConnectionSite{name, store, read, wire};
    };
// One field name produces the markup name, the store function and the read function, so the three
// cannot drift apart. Renaming a field therefore also changes the name the markup has to use.
#define VELMOR_FIELD(field) #field, &storeElement<&P::field>, &readElement<&P::field>
    // Built at the first call and kept for the life of the process, so references to its rows stay
    // valid.
    static const std::vector<ConnectionSite> sites = {
        named(VELMOR_FIELD(ButtonStyleMain)),
        named(VELMOR_FIELD(ButtonMainMaster)),
        named(VELMOR_FIELD(ButtonSecondaryMaster)),
        named(VELMOR_FIELD(TextSubtitlesMaster)),
        named(VELMOR_FIELD(gridTopBanner)),
        named(VELMOR_FIELD(gridMain)),
        named(VELMOR_FIELD(gridControls1)),
        named(VELMOR_FIELD(gridDestination)),
        named(VELMOR_FIELD(gridPassword)),
        named(VELMOR_FIELD(gridResults)),
        named(VELMOR_FIELD(gridControls2)),
        named(VELMOR_FIELD(gridListview)),
        named(VELMOR_FIELD(listviewResults), &onDragItemsStarting<&P::listviewResults_DragItemsStarting>),
        named(VELMOR_FIELD(btnPack), &onClick<&P::btnPack_Click>),
        named(VELMOR_FIELD(gridPin)),
        named(VELMOR_FIELD(btnPin), &onClick<&P::btnPin_Click>),
        named(VELMOR_FIELD(textAdded)),
        named(VELMOR_FIELD(btnUnpin), &onClick<&P::btnUnpin_Click>),
        named(VELMOR_FIELD(gridResultsTop)),
        named(VELMOR_FIELD(gridProgress)),
        named(VELMOR_FIELD(gridResultsReady)),
        named(VELMOR_FIELD(btnCancel), &onClick<&P::btnCancel_Click>),
        named(VELMOR_FIELD(textblockCancel)),
        named(VELMOR_FIELD(gridResultsSuccess)),
        named(VELMOR_FIELD(gridResultsFail)),
        named(VELMOR_FIELD(textResultsFail)),
        named(VELMOR_FIELD(btnResultsFolder), &onClick<&P::btnResultsFolder_Click>),
        named(VELMOR_FIELD(textResultsSuccess)),
        named(VELMOR_FIELD(progressBar)),
        named(VELMOR_FIELD(textProgress)),
        named(VELMOR_FIELD(textPasswordBox)),
        named(VELMOR_FIELD(btnPassword), &onClick<&P::btnPassword_Click>),
        named(VELMOR_FIELD(btnPasswordCancel), &onClick<&P::btnCancel_Click>),
        named(VELMOR_FIELD(String39)),
        named(VELMOR_FIELD(textPassword), &onKeyUp<&P::textPassword_KeyUp>),
        named(VELMOR_FIELD(btnDestination), &onClick<&P::btnDestination_Click>),
        named(VELMOR_FIELD(btnDefaultDestination), &onClick<&P::btnDefaultDestination_Click>),
        named(VELMOR_FIELD(btnBack), &onClick<&P::btnBack_Click>),
        named(VELMOR_FIELD(textDefaultDestination)),
        named(VELMOR_FIELD(textDefaultDestinationSubtitle)),
        named(VELMOR_FIELD(btnUnpack), &onClick<&P::btnUnpack_Click>),
        named(VELMOR_FIELD(btnConvert), &onClick<&P::btnPackFolder_Click>),
        named(VELMOR_FIELD(gridSupport)),
        named(VELMOR_FIELD(buttonFeedbackHub), &onClick<&P::buttonFeedbackHub_Click>),
        named(VELMOR_FIELD(buttonWeb), &onClick<&P::buttonWeb_Click>),
        named(VELMOR_FIELD(buttonResults), &onClick<&P::buttonResults_Click>),
        named(VELMOR_FIELD(buttonHelp), &onClick<&P::buttonSupport_Click>),
        // The row template's grid and button.
        ConnectionSite{"resultRowGrid", nullptr, nullptr, &onDoubleTapped<&P::Grid_DoubleTapped>},
        ConnectionSite{"resultRowButton", nullptr, nullptr, &onClick<&P::ShowInExplorer_Click>},
    };
#undef VELMOR_FIELD
    return sites;
}

MainPage::MainPage(QWidget* parent) : MainPage(kMarkup, parent) {}

// The order matters. The elements must exist before a step that shows panels, and getLocalSettings
// must come before startPreviousDestinationFolder, which reads the token it loads. The coroutine
// started there may still be waiting when the constructor returns, so the remembered folder can
// arrive later.
MainPage::MainPage(QString markupPath, QWidget* parent) : ui::Page(parent), markupPath_(std::move(markupPath))
{
    // Registered before the results container becomes the data context, so the results list can
    // already turn it into rows.
    registerFileItemRows();
    InitializeComponent();
    setProductValues();
    createResultsContainer();
    startServices();
    writeFirstStartMarker();
    getLocalSettings();
    startPreviousDestinationFolder();
    setupUIVisibility();
    showWelcome();
}

MainPage::~MainPage()
{
    // Take the elements down while the page they call back into is whole.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

QSize MainPage::sizeHint() const
{
    // The unit is the height of a text line: with a height of 20 the page asks for at least 1320
    // by 880. expandedTo takes the larger value for width and height separately, so a bigger hint
    // from the base page still counts.
    const int line = fontMetrics().height();
    return ui::Page::sizeHint().expandedTo(QSize(line * 66, line * 44));
}

void MainPage::InitializeComponent()
{
    if (_contentLoaded) {
        return;
    }
    // Set before the load, so a call that comes in while the markup is loading returns at once.
    _contentLoaded = true;
    // The loader reports elements back through Connect. While this constructor runs, a virtual
    // call resolves to MainPage's version, so a derived page's override of Connect is not reached.
    ui::LoadComponent(this, markupPath_, *this);
    // A named element the markup lacks would leave its field null for the
    // first panel change to trip over: such a markup does not load.
    QStringList missing;
    // Collects every missing name before throwing, so one error lists them all. Row template sites
    // have no read function and are passed over, because no field could show whether they were
    // found.
    for (const ConnectionSite& site : connectionSites()) {
        if (site.read && !site.read(*this)) {
            missing << QLatin1String(site.name);
        }
    }
    if (!missing.isEmpty()) {
        throw ui::MarkupError(
            QStringLiteral("the markup %1 lacks the elements %2").arg(markupPath_, missing.join(QStringLiteral(", "))).toStdString());
    }
}

void MainPage::Connect(int connectionId, QObject* target)
{
    const std::vector<ConnectionSite>& sites = connectionSites();
    // Numbers start at 1, so the site is at connectionId - 1. Zero, which connectionIdOf returns
    // for an unknown name, falls outside the range and stores nothing.
    if (connectionId >= 1 && connectionId <= static_cast<int>(sites.size())) {
        const ConnectionSite& site = sites[static_cast<std::size_t>(connectionId - 1)];
        // Storing comes first: an element of the wrong class throws here, before a handler is
        // attached to it.
        if (site.store) {
            site.store(*this, target, site.name);
        }
        if (site.wire) {
            site.wire(*this, target, site.name);
        }
    }
    _contentLoaded = true;
}

// The inverse of the lookup in Connect: "ButtonMainMaster", at index 1, gives 2. An unknown name
// gives 0.
int MainPage::connectionIdOf(const QString& elementName) const
{
    const std::vector<ConnectionSite>& sites = connectionSites();
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (elementName == QLatin1String(sites[i].name)) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

QObject* MainPage::elementOf(int connectionId) const
{
    const std::vector<ConnectionSite>& sites = connectionSites();
    // The range is checked before the cast to an unsigned index, where a negative number would
    // turn into a huge one.
    if (connectionId < 1 || connectionId > static_cast<int>(sites.size())) {
        return nullptr;
    }
    const ConnectionSite& site = sites[static_cast<std::size_t>(connectionId - 1)];
    return site.read ? site.read(*this) : nullptr;
}

// These values are shared by the whole process, not held by the page, so constructing a page
// writes them for other users of Common::Globals too.
void MainPage::setProductValues()
{
    Common::Globals::appName = QStringLiteral("Zip Velmor");
    Common::Globals::appPrefix = QStringLiteral("zorerurir");
    Common::Globals::legacyPrefix = QStringLiteral("zip");
}

void MainPage::createResultsContainer()
{
    resultsItem = std::make_shared<Compress::fileItem>();
    // The list is put in before the container becomes the data context, so whatever reads the
    // context finds an empty list rather than none.
    resultsItem->setItems(std::make_shared<Compress::fileItem::ItemList>());
    setDataContext(resultsItem);
}

// Returns at its first wait; the rest runs on the UI thread later.
void MainPage::startServices()
{
    Common::Globals::setupServices();
}

void MainPage::writeFirstStartMarker()
{
    // An exception leaving here would abort the page's construction, and the marker is not worth
    // that.
    try {
        Common::Globals::GetXml();
    } catch (...) {
        // A missing marker is written at a later start.
    }
}

} // namespace velmor
