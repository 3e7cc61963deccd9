// The element classes the page's markup is built from, and the markup loader.

#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"
#include "platform/ui/button.h"
#include "platform/ui/data_package.h"
#include "platform/ui/dispatcher_timer.h"
#include "platform/ui/grid.h"
#include "platform/ui/list_view.h"
#include "platform/ui/markup_loader.h"
#include "platform/ui/password_box.h"
#include "platform/ui/style.h"
#include "platform/ui/text_block.h"
#include "platform/ui/variable_sized_wrap_grid.h"
#include "platform/ui/wrap_layout.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// ---- Element state ---------------------------------------------------------

TEST(Element, VisibilityAndEnabledAreTheElementsOwn)
{
    // The elements are children of the window, which deletes them when it goes out of scope.
    QWidget window;
    auto* outer = new ui::Grid(&window);
    auto* inner = new ui::Grid(outer);
    // Nothing is shown yet: the elements are still Visible, as markup says.
    EXPECT_EQ(inner->Visibility(), ui::Visibility::Visible);
    // Collapsing the outer grid must not show in the inner one's Visibility. Qt's own isVisible()
    // could not serve here, as it is false for every child of a window that is not shown yet.
    outer->setVisibility(ui::Visibility::Collapsed);
    EXPECT_EQ(outer->Visibility(), ui::Visibility::Collapsed);
    EXPECT_EQ(inner->Visibility(), ui::Visibility::Visible);
    outer->setVisibility(ui::Visibility::Visible);
    window.show();
    EXPECT_TRUE(inner->isVisible());

    // IsEnabled() reports an element's own setting, while Qt's isEnabled() also takes the
    // ancestors into account, so the two differ for the inner grid.
    outer->setIsEnabled(false);
    EXPECT_FALSE(outer->IsEnabled());
    EXPECT_TRUE(inner->IsEnabled());  // its own setting
    EXPECT_FALSE(inner->isEnabled());  // but disabled through its ancestor
}

// Collapses the first of two buttons and expects the second to move to the left edge at its
// natural width.
TEST(Element, CollapsedTakesNoRoomInItsLayout)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Without margins and spacing the remaining button must start at exactly 0.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* first = new ui::Button(&window);
    auto* second = new ui::Button(&window);
    first->setContent(QStringLiteral("first"));
    second->setContent(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    // The stretch takes up the spare width. Without it the remaining button would grow to fill the
    // window and its width would no longer equal its size hint.
    layout->addStretch();
    window.resize(400, 100);
    window.show();
    const int secondAlone = second->sizeHint().width();
    first->setVisibility(ui::Visibility::Collapsed);
    // Lays out at once; otherwise the change would wait for a layout request in the event loop and
    // the old positions would be read.
    layout->activate();
    EXPECT_EQ(second->x(), 0);
    EXPECT_EQ(second->width(), secondAlone);
}

// A lookup climbs the parents to the nearest element with a context of its own. The leaf first
// sees nothing, then the root's string, then the middle grid's 7, while the root keeps its string.
TEST(Element, DataContextIsInheritedUntilAnElementSetsItsOwn)
{
    ui::Grid root;
    auto* middle = new ui::Grid(&root);
    auto* leaf = new ui::TextBlock(middle);
    EXPECT_FALSE(leaf->DataContext().has_value());
    root.setDataContext(std::any(QStringLiteral("root")));
    EXPECT_EQ(std::any_cast<QString>(leaf->DataContext()), "root");
    middle->setDataContext(std::any(7));
    // The cast throws if the leaf still returned the root's string, so the type is checked
    // together with the value.
    EXPECT_EQ(std::any_cast<int>(leaf->DataContext()), 7);
    EXPECT_EQ(std::any_cast<QString>(root.DataContext()), "root");
}

// ---- Wrap layout -----------------------------------------------------------

// A wrap grid of fixed-size items, for reading off where each item lands.
struct WrapCase {
    const char* name;
    // The width given to the layout. The number of items is not a field: it follows from the size
    // of expected.
    int width;
    // The most cells in a line; 0 sets no limit.
    int maxColumns;
    std::vector<QPoint> expected;  // each item's top-left corner
};

void PrintTo(const WrapCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrapLayoutTest : public ::testing::TestWithParam<WrapCase> {};

// Lays out equal items of at least 100 by 40 with gaps of 10. As many columns are used as fit at
// the minimum width, and the cells then grow to share the line: at 400 three need 320 and fit,
// while four would need 430.
TEST_P(WrapLayoutTest, PlacesCellsInLinesThatWrap)
{
    const WrapCase& c = GetParam();
    ui::VariableSizedWrapGrid grid;
    auto* layout = new ui::WrapLayout(&grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setMaximumRowsOrColumns(c.maxColumns);
    std::vector<QWidget*> items;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        auto* item = new ui::Grid(&grid);
        item->setMinimumSize(100, 40);
        // Lets the items grow beyond their minimum, so that the cells can share out the width that
        // is left.
        item->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout->addWidget(item);
        items.push_back(item);
    }
    // The height comes from the layout itself, as it would from a parent that honours
    // height-for-width.
    layout->setGeometry(QRect(0, 0, c.width, layout->heightForWidth(c.width)));
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->pos(), c.expected[i]) << "item " << i;
    }
    // Each line begins at x 0, so counting the corners there gives the number of lines. Two lines
    // make 2 * 40 + 10 = 90, three make 140.
    const int lines = static_cast<int>(std::count_if(c.expected.begin(), c.expected.end(), [](QPoint p) { return p.x() == 0; }));
    EXPECT_EQ(layout->heightForWidth(c.width), lines * 40 + (lines - 1) * 10);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WrapLayoutTest,
    ::testing::Values(
        // Three fit: the cells share the whole width ((400 - 20) / 3 = 126).
        WrapCase{"ThreeFitSideBySide", 400, 0, {{0, 0}, {136, 0}, {272, 0}}},
        // Two fit: the third wraps onto a line of its own ((250 - 10) / 2 = 120).
        WrapCase{"TwoFitAndTheThirdWraps", 250, 0, {{0, 0}, {130, 0}, {0, 50}}},
        // Narrower than one cell: one column.
        WrapCase{"OneColumnWhenNarrow", 90, 0, {{0, 0}, {0, 50}, {0, 100}}},
        // A limit on the columns wraps even where more would fit.
        WrapCase{"MaximumColumnsWraps", 400, 2, {{0, 0}, {205, 0}, {0, 50}}},
        // Fewer items than columns: they still share the width.
        WrapCase{"TwoItemsShareTheWidth", 400, 0, {{0, 0}, {205, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Mixes items marked fullRow with ordinary cells, one of them collapsed, and follows the lines
// from top to bottom: title, cells, back button.
TEST(WrapLayout, FullRowItemsTakeALineAndCollapsedItemsNone)
{
    ui::VariableSizedWrapGrid grid;
    auto* layout = new ui::WrapLayout(&grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* title = new ui::TextBlock(&grid);
    title->setText(QStringLiteral("Title"));
    // Keeps the title on one line, so its height does not depend on the width it is given.
    title->setWordWrap(false);
    // A dynamic property that the layout reads from the item, so any widget can ask for a line of
    // its own.
    title->setProperty("fullRow", true);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* a = new ui::Grid(&grid);
    auto* hidden = new ui::Grid(&grid);
    auto* b = new ui::Grid(&grid);
    auto* back = new ui::Button(&grid);
    back->setContent(QStringLiteral("Back"));
    back->setProperty("fullRow", true);
    // The casts give the list a single element type, which the loop over a braced list needs.
    for (QWidget* cell : {static_cast<QWidget*>(a), static_cast<QWidget*>(hidden), static_cast<QWidget*>(b)}) {
        cell->setMinimumSize(100, 40);
    }
    for (QWidget* item : {static_cast<QWidget*>(title), static_cast<QWidget*>(a), static_cast<QWidget*>(hidden),
                          static_cast<QWidget*>(b), static_cast<QWidget*>(back)}) {
        layout->addWidget(item);
    }
    hidden->setVisibility(ui::Visibility::Collapsed);
    layout->setGeometry(QRect(0, 0, 400, layout->heightForWidth(400)));

    EXPECT_EQ(title->geometry().width(), 400);  // expands: the whole line
    const int cellsTop = title->height() + 10;
    // Two cells share the line: (400 - 10) / 2 = 195, so the second starts at 205. If the
    // collapsed grid still counted as a cell, there would be three of 126 each.
    EXPECT_EQ(a->geometry(), QRect(0, cellsTop, 195, 40));
    EXPECT_EQ(b->geometry(), QRect(205, cellsTop, 195, 40));
    // Below the title and one line of cells, with a gap after each.
    EXPECT_EQ(back->y(), cellsTop + 40 + 10);
    EXPECT_EQ(back->width(), back->sizeHint().width());  // does not expand
}

// With uniform cells switched off, each item keeps its own width and a line takes items while they
// fit. 120 + 10 + 60 = 190 fits into 300; another 10 + 200 would make 400, so the third item
// starts a line at y 30 + 10 = 40.
TEST(WrapLayout, WithoutUniformCellsItemsKeepTheirWidthsAndFlow)
{
    ui::VariableSizedWrapGrid grid;
    auto* layout = new ui::WrapLayout(&grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setUniform(false);
    std::vector<QWidget*> items;
    for (int width : {120, 60, 200}) {
        auto* item = new ui::Grid(&grid);
        item->setFixedSize(width, 30);
        layout->addWidget(item);
        items.push_back(item);
    }
    layout->setGeometry(QRect(0, 0, 300, layout->heightForWidth(300)));
    EXPECT_EQ(items[0]->geometry(), QRect(0, 0, 120, 30));
    EXPECT_EQ(items[1]->geometry(), QRect(130, 0, 60, 30));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 40, 200, 30));
}

// ---- Buttons, password box, timer ------------------------------------------

TEST(Button, ClickNamesTheButtonAndContentNeverTakesTheMouse)
{
    ui::Button button;
    auto* layout = new QHBoxLayout(&button);
    auto* caption = new ui::TextBlock(&button);
    caption->setText(QStringLiteral("A caption that is rather long"));
    layout->addWidget(caption);
    // Records each Click with its arguments; the first argument is the sender, which is compared
    // with the button below.
    QSignalSpy clicks(&button, &ui::Button::Click);
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<QObject*>(), &button);
    // The click above is sent to the button directly, so this attribute is what shows that a click
    // on the caption would reach the button as well.
    EXPECT_TRUE(caption->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The button has to ask for enough room for its content, although the caption is a child
    // widget and not the button's own text.
    EXPECT_GE(button.sizeHint().width(), caption->sizeHint().width());
    // Screen readers hear the content's text.
    EXPECT_EQ(button.accessibleName(), "A caption that is rather long");
}

// Checks that the password is readable by the program but not displayed, and which released keys
// are reported.
TEST(PasswordBox, MasksAndReportsReleasedKeys)
{
    ui::PasswordBox box;
    EXPECT_EQ(box.echoMode(), QLineEdit::Password);
    box.setPassword(QStringLiteral("secret"));
    EXPECT_EQ(box.Password(), "secret");
    EXPECT_NE(box.displayText(), "secret");

    std::vector<ui::VirtualKey> keys;
    QObject::connect(&box, &ui::PasswordBox::KeyUp, [&](QObject* sender, ui::KeyRoutedEventArgs& e) {
        EXPECT_EQ(sender, &box);
        keys.push_back(e.Key);
    });
    // The main Return key and the keypad's Enter are two keys to Qt but must both arrive as Enter.
    QTest::keyRelease(&box, Qt::Key_Return);
    QTest::keyRelease(&box, Qt::Key_Enter);
    QTest::keyRelease(&box, Qt::Key_A);
    // The last argument marks the event as an auto-repeat. Qt sends such releases while a key is
    // held down, and B must therefore be missing from the recorded keys.
    QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), true);
    QApplication::sendEvent(&box, &repeated);
    EXPECT_EQ(keys, (std::vector<ui::VirtualKey>{ui::VirtualKey::Enter, ui::VirtualKey::Enter, ui::VirtualKey::A}));
}

TEST(VirtualKey, QtKeysMapToThePlatformsNumbers)
{
    // Letters and digits equal their ASCII codes and the function keys count up from F1, so F12 is
    // 112 + 11 = 123. The table takes both ends of each range, and a key without a counterpart
    // gives 0.
    const std::pair<int, int> table[] = {
        {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27}, {Qt::Key_Space, 32},
        {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},    {Qt::Key_A, 65},      {Qt::Key_Z, 90},
        {Qt::Key_0, 48},        {Qt::Key_9, 57},     {Qt::Key_F1, 112},    {Qt::Key_F12, 123},
        {Qt::Key_Left, 37},     {Qt::Key_Down, 40},  {Qt::Key_Delete, 46}, {Qt::Key_Eacute, 0},
    };
    for (const auto& [qt, expected] : table) {
        EXPECT_EQ(static_cast<int>(ui::virtualKeyFromQt(qt)), expected) << "Qt key " << qt;
    }
}

// Stops the timer from inside its own handler and checks that no further tick follows.
TEST(DispatcherTimer, TicksEveryIntervalUntilStopped)
{
    ui::DispatcherTimer timer;
    timer.setInterval(10ms);
    EXPECT_EQ(timer.Interval(), 10ms);
    EXPECT_FALSE(timer.IsEnabled());
    int ticks = 0;
    QObject::connect(&timer, &ui::DispatcherTimer::Tick, [&](QObject* sender, const ui::EventArgs&) {
        EXPECT_EQ(sender, &timer);
        if (++ticks == 2) {
            // Stopping during the second tick makes the final count exact, however late the event
            // loop runs.
            timer.Stop();
        }
    });
    timer.Start();
    EXPECT_TRUE(timer.IsEnabled());
    // Runs the event loop until the condition holds; the 5 seconds are only the limit for a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
    // Waits for five more intervals, in which a timer that had not stopped would tick again.
    QTest::qWait(50);
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(timer.IsEnabled());
}

// ---- Style and drag data ---------------------------------------------------

TEST(Style, ThisStandsForTheStyledElements)
{
    // A style with an object name applies only to elements whose styleName property matches it.
    // Each "this" becomes that selector, with a state such as :hover kept behind it.
    ui::Style keyed;
    keyed.setObjectName(QStringLiteral("Main"));
    keyed.setTargetType(QStringLiteral("ui::Button"));
    keyed.setSetters(QStringLiteral("this { color: red; } this:hover { color: blue; }"));
    // Qt style sheets write the "::" of a class name as "--".
    EXPECT_EQ(keyed.styleSheet(),
              "ui--Button[styleName=\"Main\"] { color: red; } ui--Button[styleName=\"Main\"]:hover { color: blue; }");

    // Without a name the selector is the bare type, so the style reaches every element of it.
    // "thistle" stays as it is because only the whole word is replaced.
    ui::Style implicit;
    implicit.setTargetType(QStringLiteral("ui::TextBlock"));
    implicit.setSetters(QStringLiteral("this { color: red; } thistle { }"));
    EXPECT_EQ(implicit.styleSheet(), "ui--TextBlock { color: red; } thistle { }");

    // A style is a widget in the tree but has nothing to show, so it must stay hidden even when
    // asked to appear, as when its parent is shown.
    implicit.setVisible(true);
    EXPECT_TRUE(implicit.isHidden());
}

// Hands over c.txt, a null item and "a b.txt". The null is left out and the rest keep the order in
// which they were given, not an alphabetical one.
TEST(DataPackage, OffersStorageItemsAsAUriListInOrder)
{
    testsupport::TempDir dir;
    dir.write(QStringLiteral("a b.txt"), "a");
    dir.write(QStringLiteral("c.txt"), "c");
    const auto folder = storage::StorageFolder::fromPath(dir.path());
    ui::DataPackage package;
    package.setRequestedOperation(ui::DataPackageOperation::Copy);
    package.SetStorageItems({std::make_shared<storage::StorageFile>(folder, QStringLiteral("c.txt")), nullptr,
                             std::make_shared<storage::StorageFile>(folder, QStringLiteral("a b.txt"))});
    const auto data = package.toMimeData();
    ASSERT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
    // Comparing parsed URLs leaves the encoding of the blank in the file name to QUrl.
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(dir.file(QStringLiteral("c.txt"))),
                                         QUrl::fromLocalFile(dir.file(QStringLiteral("a b.txt")))}));
    EXPECT_EQ(package.dropActions(), Qt::DropActions(Qt::CopyAction));
}

// ---- Markup loader ---------------------------------------------------------

// Records the Connect calls; its sites are the names it was given, numbered
// from 1 in that order.
class RecordingConnector : public ui::IComponentConnector {
public:
    explicit RecordingConnector(QStringList sites) : sites_(std::move(sites)) {}

    // Keeps plain pointers to the loaded elements, so the records can be followed only while the
    // loaded tree exists.
    void Connect(int connectionId, QObject* target) override { calls.push_back({connectionId, target}); }
    int connectionIdOf(const QString& elementName) const override
    {
        // indexOf gives -1 for a name that is not listed. That becomes 0, the number for "not a
        // site", which is why the sites count from 1.
        const int index = static_cast<int>(sites_.indexOf(elementName));
        return index < 0 ? 0 : index + 1;
    }

    std::vector<std::pair<int, QObject*>> calls;

private:
    QStringList sites_;
};

// Wraps a body into a complete form with a root widget. The customwidgets section declares the
// element classes and the Qt classes they extend; those marked as containers may have child
// widgets. A class missing there, such as the slider in the failure cases, is unknown to the
// loader.
QByteArray markup(const QByteArray& body, const QByteArray& rootClass = "QWidget")
{
    return "<ui version=\"4.0\"><widget class=\"" + rootClass + "\" name=\"root\">" + body
           + "</widget><customwidgets>"
             "<customwidget><class>ui::Grid</class><extends>QFrame</extends><container>1</container></customwidget>"
             "<customwidget><class>ui::Button</class><extends>QPushButton</extends><container>1</container></customwidget>"
             "<customwidget><class>ui::TextBlock</class><extends>QLabel</extends></customwidget>"
             "<customwidget><class>ui::ListView</class><extends>QAbstractScrollArea</extends><container>1</container></customwidget>"
             "<customwidget><class>ui::Style</class><extends>QWidget</extends></customwidget>"
             "<customwidget><class>ui::DataTemplate</class><extends>QWidget</extends><container>1</container></customwidget>"
             "</customwidgets></ui>";
}

TEST(MarkupLoader, BuildsIntoTheComponentAndConnectsSitesInDocumentOrder)
{
    const QByteArray ui = markup(
        "<layout class=\"QVBoxLayout\" name=\"l\">"
        " <item><widget class=\"ui::Grid\" name=\"first\">"
        "  <layout class=\"QHBoxLayout\" name=\"l2\">"
        "   <item><widget class=\"ui::Button\" name=\"inner\"><property name=\"uid\" stdset=\"0\"><string>String20</string></property></widget></item>"
        "  </layout></widget></item>"
        " <item><widget class=\"ui::TextBlock\" name=\"unnumbered\"/></item>"
        " <item><widget class=\"ui::TextBlock\" name=\"last\"><property name=\"Text\"><string>plain</string></property></widget></item>"
        "</layout>"
        "<widget class=\"ui::Style\" name=\"\"><property name=\"TargetType\"><string>ui::Button</string></property>"
        "<property name=\"Setters\"><string>this { color: red; }</string></property></widget>");
    QWidget component;
    // The order of the sites differs from the document's on purpose: last is 1, first is 2 and
    // inner is 3. The calls must then come as 2, 3, 1, which tells the document order apart from
    // the numbering.
    RecordingConnector connector({QStringLiteral("last"), QStringLiteral("first"), QStringLiteral("inner")});
    // The loader fills the widget it is given and returns that same widget instead of creating a
    // new root.
    EXPECT_EQ(ui::loadMarkup(ui, &component, nullptr, &connector), &component);

    // Three calls for four named elements in the layout, because "unnumbered" is not a site.
    ASSERT_EQ(connector.calls.size(), 3u);
    EXPECT_EQ(connector.calls[0].first, 2);
    EXPECT_EQ(connector.calls[0].second->objectName(), "first");
    EXPECT_EQ(connector.calls[1].first, 3);
    EXPECT_EQ(connector.calls[2].first, 1);
    auto* inner = qobject_cast<ui::Button*>(connector.calls[1].second);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentWidget()->objectName(), "first");
    // The uid property selects the texts: the loader looks up the uid followed by a property's
    // name and sets what it finds.
    EXPECT_EQ(inner->Content(), "Cancel");  // "String20\Content" of the string resources
    EXPECT_EQ(qobject_cast<ui::TextBlock*>(connector.calls[2].second)->Text(), "plain");
    // The style element ends up as a rule in the component's own style sheet, where it applies to
    // the elements inside.
    EXPECT_TRUE(component.styleSheet().contains(QStringLiteral("ui--Button { color: red; }")));
}

// Each case breaks one rule of the markup. The wrong root counts as an error because the component
// handed in is a plain QWidget while the markup asks for a ui::Grid.
TEST(MarkupLoader, FailuresAreMarkupErrors)
{
    RecordingConnector connector({});
    const std::pair<const char*, QByteArray> cases[] = {
        {"not well-formed", "<ui><widget"},
        {"unknown element kind", markup("<widget class=\"ui::Slider\" name=\"s\"/>")},
        {"duplicate names", markup("<widget class=\"ui::Grid\" name=\"twin\"/><widget class=\"ui::Grid\" name=\"twin\"/>")},
        {"root of another class", markup("", "ui::Grid")},
        {"template outside a list", markup("<widget class=\"ui::Grid\" name=\"g\"><widget class=\"ui::DataTemplate\" name=\"t\">"
                                           "<widget class=\"ui::Grid\" name=\"row\"/></widget></widget>")},
    };
    for (const auto& [what, ui] : cases) {
        // A fresh component for each case, so nothing that a failed load left behind can affect
        // the next one.
        QWidget component;
        EXPECT_THROW(ui::loadMarkup(ui, &component, nullptr, &connector), ui::MarkupError) << what;
    }
}

// ---- List view -------------------------------------------------------------

// Rows of plain strings; each row's data context is its string.
class StringRows : public ui::RowSource {
public:
    int count() const override { return static_cast<int>(rows.size()); }
    std::any item(int row) const override { return rows.at(row); }
    // The path is the text of a TextBinding in the markup: "upper" gives the string in capitals,
    // and other paths such as "name" give it unchanged.
    QString text(int row, const QString& path) const override
    {
        return path == QLatin1String("upper") ? rows.at(row).toUpper() : rows.at(row);
    }
    // Rows have to be added here and not to the list directly, since the signal is how the view
    // learns of them.
    void append(const QString& row)
    {
        rows.push_back(row);
        // Sent after the row is stored, because the view may read it from within the signal. The
        // argument is the new row's index, 0 for the first one.
        emit inserted(count() - 1);
    }
    void clear()
    {
        // Emptied before the signal, so a view that asks for the count in its handler already gets
        // 0.
        rows.clear();
        emit cleared();
    }
    QStringList rows;
};

using StringRowsPtr = std::shared_ptr<StringRows>;

// A list whose template has two bound texts and a button for each row. "Rows" has to match the
// name that the fixture registers as an items source.
const QByteArray kListMarkup = markup(
    "<layout class=\"QVBoxLayout\" name=\"l\"><item>"
    "<widget class=\"ui::ListView\" name=\"list\">"
    " <property name=\"ItemsSource\"><string>Rows</string></property>"
    " <widget class=\"ui::DataTemplate\" name=\"t\">"
    "  <widget class=\"ui::Grid\" name=\"row\">"
    "   <layout class=\"QHBoxLayout\" name=\"rl\">"
    "    <item><widget class=\"ui::TextBlock\" name=\"plain\"><property name=\"TextBinding\"><string>name</string></property></widget></item>"
    "    <item><widget class=\"ui::TextBlock\" name=\"loud\"><property name=\"TextBinding\"><string>upper</string></property></widget></item>"
    "    <item><widget class=\"ui::Button\" name=\"rowButton\"/></item>"
    "   </layout></widget></widget></widget>"
    "</item></layout>");

class ListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before the markup is loaded, which refers to the source by name. The function
        // turns a data context of exactly this pointer type into the list's rows.
        ui::registerItemsSource<StringRowsPtr>(QStringLiteral("Rows"), [](const StringRowsPtr& rows) { return rows; });
        ui::loadMarkup(kListMarkup, &page, nullptr, &connector);
        list = page.findChild<ui::ListView*>(QStringLiteral("list"));
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // pointer without checking it.
        ASSERT_NE(list, nullptr);
        // The list inherits the context from the page and finds its rows through it.
        page.setDataContext(rows);
        page.resize(400, 300);
        page.show();
        // Lets the layout settle, so the list has its real height before rows arrive and it
        // decides how many are in view.
        QApplication::processEvents();
    }

    QString shown(int row, const char* block) const
    {
        QWidget* container = list->ContainerFromIndex(row);
        return container ? container->findChild<ui::TextBlock*>(QLatin1String(block))->Text() : QStringLiteral("<none>");
    }

    ui::Grid page;
    // Row instances are built and connected long after loadMarkup has returned, so the connector
    // has to live as long as rows can appear.
    RecordingConnector connector{{QStringLiteral("row"), QStringLiteral("rowButton")}};
    StringRowsPtr rows = std::make_shared<StringRows>();
    ui::ListView* list = nullptr;
};

// The rows are added after the list is on screen, so they can get there only through the inserted
// signal.
TEST_F(ListViewTest, ShowsAppendedRowsWithTheirBindingsAndClears)
{
    rows->append(QStringLiteral("alpha"));
    rows->append(QStringLiteral("beta"));
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(shown(0, "plain"), "alpha");
    EXPECT_EQ(shown(1, "loud"), "BETA");
    // The row's root element gets the item as its context, which the elements in the row then
    // inherit.
    EXPECT_EQ(std::any_cast<QString>(dynamic_cast<ui::FrameworkElement*>(list->ContainerFromIndex(1))->DataContext()),
              "beta");
    EXPECT_TRUE(list->ContainerFromIndex(1)->isVisible());

    rows->clear();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->ContainerFromIndex(0), nullptr);
    // Appending after the clear shows that the numbering starts again at 0 and that no old text is
    // left in the row.
    rows->append(QStringLiteral("gamma"));
    EXPECT_EQ(shown(0, "plain"), "gamma");
}

// Fills a list far longer than the window and counts the instances of the template, before and
// after a jump to a distant row.
TEST_F(ListViewTest, OnlyRowsInViewHaveInstancesAndEachIsConnected)
{
    for (int i = 0; i < 500; ++i) {
        rows->append(QStringLiteral("row %1").arg(i));
    }
    const int inView = static_cast<int>(page.findChildren<ui::Grid*>(QStringLiteral("row")).size());
    EXPECT_LT(inView, 40);
    EXPECT_EQ(list->ContainerFromIndex(400), nullptr);
    // The jump leaves row 0 far outside the view, so its container must be gone as well.
    list->ScrollIntoView(400);
    QApplication::processEvents();
    EXPECT_EQ(shown(400, "plain"), "row 400");
    EXPECT_EQ(list->ContainerFromIndex(0), nullptr);
    const int instances = static_cast<int>(page.findChildren<ui::Grid*>(QStringLiteral("row")).size());
    // Allows one more set of instances for the jump, but not one for each row passed on the way.
    // With 10 rows in view at first, fewer than 22 may exist afterwards.
    EXPECT_LT(instances, 2 * inView + 2);
    // Every instance had its two template elements connected, once each.
    EXPECT_EQ(connector.calls.size(), static_cast<std::size_t>(2 * instances));
}

// Calls prepareDrag directly, which raises the event and returns the data, so no real drag with
// the mouse is needed.
TEST_F(ListViewTest, DragOffersWhatTheHandlersPutIntoTheData)
{
    testsupport::TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        rows->append(QString::fromLatin1(name));
        dir.write(QString::fromLatin1(name), "x");
    }
    const auto folder = storage::StorageFolder::fromPath(dir.path());
    std::vector<QString> dragged;
    QObject::connect(list, &ui::ListView::DragItemsStarting, [&](QObject* sender, ui::DragItemsStartingEventArgs& e) {
        EXPECT_EQ(sender, list);
        std::vector<std::shared_ptr<storage::IStorageItem>> files;
        for (const std::any& item : e.Items) {
            dragged.push_back(std::any_cast<QString>(item));
            files.push_back(std::make_shared<storage::StorageFile>(folder, std::any_cast<QString>(item)));
        }
        e.Data->setRequestedOperation(ui::DataPackageOperation::Copy);
        e.Data->SetStorageItems(std::move(files));
        // Cancels only when the first dragged item is b.txt, so one handler serves both the
        // accepted and the cancelled drag.
        e.Cancel = dragged.front() == "b.txt";
    });
    // Rows 0 and 2 leave out the one between them, which shows that the items follow the given
    // indexes and are not taken as a range.
    const auto package = list->prepareDrag({0, 2});
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(dragged, (std::vector<QString>{"a.txt", "c.txt"}));
    EXPECT_EQ(package->toMimeData()->urls().size(), 2);

    // Needed for the next call: the handler decides by the first entry, which would otherwise
    // still be a.txt and would not cancel.
    dragged.clear();
    EXPECT_EQ(list->prepareDrag({1}), nullptr);  // cancelled
    // With no rows there is nothing to offer, and the result is null just as for a cancelled drag.
    EXPECT_EQ(list->prepareDrag({}), nullptr);
}

// Clicks on the text inside the rows rather than on the rows themselves, so a press on a child
// element must still select its row.
TEST_F(ListViewTest, ClicksSelectAndRowElementsRaiseTheirOwnEvents)
{
    for (const char* name : {"a", "b", "c", "d"}) {
        rows->append(QString::fromLatin1(name));
    }
    QWidget* second = list->ContainerFromIndex(1);
    QTest::mouseClick(second->findChild<ui::TextBlock*>(QStringLiteral("plain")), Qt::LeftButton);
    EXPECT_EQ(list->selectedIndexes(), (std::vector<int>{1}));
    // With Shift the selection runs from the row clicked before, 1, to the one clicked now, 3, and
    // includes row 2 between them.
    QTest::mouseClick(list->ContainerFromIndex(3)->findChild<ui::TextBlock*>(QStringLiteral("plain")), Qt::LeftButton,
                      Qt::ShiftModifier);
    EXPECT_EQ(list->selectedIndexes(), (std::vector<int>{1, 2, 3}));

    // The container is the template's own root element, so its events can be watched directly.
    auto* grid = qobject_cast<ui::Grid*>(list->ContainerFromIndex(2));
    QSignalSpy taps(grid, &ui::Grid::DoubleTapped);
    // Two pixels from the left edge lies in the layout's margin, beside the texts and the button.
    QTest::mouseDClick(grid, Qt::LeftButton, {}, QPoint(2, grid->height() / 2));  // on the grid itself
    EXPECT_EQ(taps.count(), 1);
}

} // namespace
