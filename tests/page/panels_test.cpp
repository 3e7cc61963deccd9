// The functions that switch the page's views: which containers each one
// shows, collapses or leaves alone, and the texts it sets; every case runs
// with and without a remembered folder and with an empty and a filled
// results list.

#include "page_fixture.h"

#include <functional>
#include <map>
#include <set>
#include <string>

using pagetest::kContainers;
using pagetest::kUntouched;
using pagetest::text;
using pagetest::visibilityOf;
using velmor::MainPage;

namespace {

// The two settings each case is run under, plus the fixture's folder for the functions that need
// one. The folder is filled in under both settings of folderRemembered, so a success can name its
// result folder even while the page remembers no destination.
struct Conditions {
    bool folderRemembered;
    bool rows;
    std::shared_ptr<storage::StorageFolder> folder;  // "Downloads"
};

// One row of the table: arrange brings the page into a starting view, act makes the change under
// test, and check looks at texts after the containers have been compared. A name newly added to
// kContainers is expected to be collapsed by every case until it is put into that case's shown or
// keep set.
struct PanelCase {
    const char* name;
    std::function<void(MainPage&, const Conditions&)> arrange;
    std::function<void(MainPage&, const Conditions&)> act;
    // Shown afterwards; "buttonResults?" means shown exactly when the list
    // has rows. Containers in keep stay as arrange left them; all others
    // are collapsed.
    std::set<std::string> shown;
    std::set<std::string> keep;
    // The default does nothing, so a case without texts to compare can leave the member out. An
    // empty std::function would throw when the test calls it.
    std::function<void(MainPage&, const Conditions&)> check = [](MainPage&, const Conditions&) {};
};

// GoogleTest finds this overload through the argument's namespace, also for a PanelCase inside the
// parameter tuple, so it has to stay next to the type. Failures then print the case's name instead
// of its raw bytes.
void PrintTo(const PanelCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parts inside the results area, which hideAllPanels leaves alone.
const std::set<std::string> kInnerParts = {"gridProgress", "gridResultsReady", "gridResultsSuccess", "gridResultsFail"};
// With rows in the list the button must be visible; with an empty list the same case expects it to
// be collapsed.
const std::set<std::string> kWelcome = {"gridControls1", "gridControls2", "buttonResults?"};
const std::set<std::string> kRunning = {"gridResults", "gridListview", "gridProgress"};
const std::set<std::string> kSucceeded = {"gridResults", "gridListview", "gridResultsReady", "gridResultsSuccess"};
// Differs from kSucceeded in one name only, so a case that goes from a failure to a success also
// proves that the old outcome part is collapsed.
const std::set<std::string> kFailed = {"gridResults", "gridListview", "gridResultsReady", "gridResultsFail"};

// Takes the first set by value: the insertion changes a copy, and a shared constant such as
// kInnerParts stays as it is for the other cases.
std::set<std::string> plus(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// These share the signature of PanelCase's members, so the same function can set the scene in one
// case and be the tested change in another.
void nothing(MainPage&, const Conditions&) {}
void welcome(MainPage& p, const Conditions&) { p.showWelcome(); }
void running(MainPage& p, const Conditions&) { p.showResults(true); }
void succeeded(MainPage& p, const Conditions& c) { p.updateResultsReady(c.folder); }
void failed(MainPage& p, const Conditions&) { p.updateResultsFailed(QStringLiteral("It broke")); }
void password(MainPage& p, const Conditions&) { p.showPasswordPrompt(); }

// The String36 text changes places: with a remembered folder it is the subtitle below the folder's
// name, without one it moves up to the title and the subtitle says that there is none yet. The
// button is enabled only in the first case, as there is a folder to use.
void checkDestinationTexts(MainPage& p, const Conditions& c)
{
    if (c.folderRemembered) {
        EXPECT_EQ(p.textDefaultDestination->Text(), "Downloads");
        EXPECT_EQ(p.textDefaultDestinationSubtitle->Text(), text("String36\\Text"));
        EXPECT_TRUE(p.btnDefaultDestination->IsEnabled());
    } else {
        EXPECT_EQ(p.textDefaultDestination->Text(), text("String36\\Text"));
        EXPECT_EQ(p.textDefaultDestinationSubtitle->Text(), text("strNoneYet"));
        EXPECT_FALSE(p.btnDefaultDestination->IsEnabled());
    }
}

// Has to stay below the sets and helpers it copies, because objects at namespace scope are
// initialized from top to bottom within a file. Texts are looked up inside the lambdas, thus only
// when a test runs and not during this initialization.
const PanelCase kCases[] = {
    {"WelcomeAtStart", nothing, [](MainPage& p, const Conditions&) { p.showWelcome(); }, kWelcome, kInnerParts},
    {"WelcomeAfterASuccess", succeeded, [](MainPage& p, const Conditions&) { p.showWelcome(); }, kWelcome, kInnerParts},
    {"WelcomeAfterTheOtherPanels",
     [](MainPage& p, const Conditions& c) {
         // The destination panel opens over the results without closing them, so showWelcome finds
         // two views to collapse here.
         p.showResults(true);
         p.showDestination(MainPage::actionPack);
         (void)c;
     },
     [](MainPage& p, const Conditions&) { p.showWelcome(); }, kWelcome, kInnerParts},
    {"HideAllPanelsAfterASuccess", succeeded, [](MainPage& p, const Conditions&) { p.hideAllPanels(); }, {}, kInnerParts},
    {"HideAllPanelsOnTheWelcomePanel", welcome, [](MainPage& p, const Conditions&) { p.hideAllPanels(); }, {},
     kInnerParts},

    {"DestinationFromWelcome", welcome,
     [](MainPage& p, const Conditions&) { p.showDestination(MainPage::actionPack); },
     {"gridDestination"},
     plus(kInnerParts, {"gridPassword", "gridResults", "gridListview"}),
     [](MainPage& p, const Conditions& c) {
         // The three destination cases pass three different actions, so a page that stored a fixed
         // value would fail at least two of them.
         EXPECT_EQ(p._actionType, MainPage::actionPack);
         checkDestinationTexts(p, c);
     }},
    {"DestinationOverTheResults", running,
     [](MainPage& p, const Conditions&) { p.showDestination(MainPage::actionUnpack); },
     {"gridDestination", "gridResults", "gridListview"},
     plus(kInnerParts, {"gridPassword"}),
     [](MainPage& p, const Conditions& c) {
         // The results containers are listed as shown, not as kept, so they must really be visible
         // beneath the panel and not merely unchanged.
         EXPECT_EQ(p._actionType, MainPage::actionUnpack);
         checkDestinationTexts(p, c);
     }},
    {"DestinationOverThePasswordPanel", password,
     [](MainPage& p, const Conditions&) { p.showDestination(MainPage::actionPackFolder); },
     {"gridDestination", "gridPassword"},
     plus(kInnerParts, {"gridResults", "gridListview"}),
     [](MainPage& p, const Conditions& c) {
         EXPECT_EQ(p._actionType, MainPage::actionPackFolder);
         checkDestinationTexts(p, c);
     }},

    {"PasswordPromptEmptiesTheBox",
     [](MainPage& p, const Conditions& c) {
         failed(p, c);
         // Without an old entry the box would be empty anyway and the check below would pass for
         // nothing.
         p.textPassword->setPassword(QStringLiteral("typed before"));
     },
     [](MainPage& p, const Conditions&) { p.showPasswordPrompt(); }, {"gridPassword"}, kInnerParts,
     [](MainPage& p, const Conditions&) { EXPECT_EQ(p.textPassword->Password(), ""); }},

    {"ResultsShowTheProgressPart", succeeded, running, kRunning, {"gridResultsSuccess", "gridResultsFail"}},
    {"ProgressReplacesTheTextByOneBoldRun",
     [](MainPage& p, const Conditions& c) {
         running(p, c);
         // Both texts are set to something else first, so the checks can pass only if
         // updateProgress replaces them itself.
         p.textProgress->setText(QStringLiteral("Extracted old.txt"));
         p.textblockCancel->setText(QStringLiteral("something else"));
     },
     [](MainPage& p, const Conditions&) { p.updateProgress(QStringLiteral("Working")); }, kRunning,
     {"gridResultsSuccess", "gridResultsFail"},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textblockCancel->Text(), text("String20\\Content"));
         // An assertion that ends the function, because front() must not be called on an empty
         // list.
         ASSERT_EQ(p.textProgress->Inlines().size(), 1);
         EXPECT_EQ(p.textProgress->Inlines().front().Text, "Working");
         EXPECT_TRUE(p.textProgress->Inlines().front().bold);
     }},
    {"ProgressWithTheEmptyTextLeavesOneEmptyRun", running,
     [](MainPage& p, const Conditions&) { p.updateProgress(QString()); }, kRunning,
     {"gridResultsSuccess", "gridResultsFail"},
     [](MainPage& p, const Conditions&) {
         // The empty text still counts as a run: one inline is expected, not none.
         ASSERT_EQ(p.textProgress->Inlines().size(), 1);
         EXPECT_EQ(p.textProgress->Inlines().front().Text, "");
         EXPECT_TRUE(p.textProgress->Inlines().front().bold);
     }},

    {"ReadyWithAResultFolder", running, succeeded, kSucceeded, {},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textResultsSuccess->Text(), text("strOpenFolder") + " Downloads");
         EXPECT_EQ(p.textblockCancel->Text(), text("strBack"));
     }},
    {"ReadyWithoutAResultFolder", running, [](MainPage& p, const Conditions&) { p.updateResultsReady(nullptr); },
     kSucceeded, {},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textResultsSuccess->Text(), text("strOpenFolder"));  // no trailing blank
         EXPECT_EQ(p.textblockCancel->Text(), text("strBack"));
     }},
    {"Failed", running, failed, kFailed, {},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textResultsFail->Text(), "It broke");
         EXPECT_EQ(p.textblockCancel->Text(), text("strBack"));
     }},
    {"SuccessAfterAFailureSwapsTheParts", failed, succeeded, kSucceeded, {}},

    {"LastResultsAfterAFailure",
     [](MainPage& p, const Conditions& c) {
         // The failure's text and buttons must survive the welcome panel. click() also works on a
         // hidden button, so the case holds with an empty list, where the results button is
         // collapsed.
         failed(p, c);
         p.showWelcome();
     },
     [](MainPage& p, const Conditions&) { p.buttonResults->click(); }, kFailed, {},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textResultsFail->Text(), "It broke");
         EXPECT_EQ(p.textblockCancel->Text(), text("strBack"));
     }},
    {"LastResultsAfterASuccess",
     [](MainPage& p, const Conditions& c) {
         succeeded(p, c);
         p.showWelcome();
     },
     [](MainPage& p, const Conditions&) { p.buttonResults->click(); }, kSucceeded, {},
     [](MainPage& p, const Conditions&) {
         EXPECT_EQ(p.textResultsSuccess->Text(), text("strOpenFolder") + " Downloads");
     }},
};

class PanelTest : public pagetest::PageFixture,
                  public ::testing::WithParamInterface<std::tuple<PanelCase, bool, bool>> {};

// Runs one case under one pair of settings: prepare the page, record the state, make the change,
// then compare each container with what the table expects.
TEST_P(PanelTest, ShowsAndCollapsesTheRightContainers)
{
    const auto& [c, folderRemembered, rows] = GetParam();
    const Conditions conditions{folderRemembered, rows, downloads};
    if (folderRemembered) {
        // Set before arrange, since the views opened there may already depend on the remembered
        // folder.
        page->previousDestinationFolder = downloads;
    }
    if (rows) {
        // The row has to be there before showWelcome runs, because that call decides whether the
        // results button is visible.
        addRow(QStringLiteral("unpacked.txt"), 10);
    }
    // Open the support panel and show the pin's confirmation: no view change
    // may touch either.
    page->gridSupport->setVisibility(ui::Visibility::Visible);
    page->textAdded->setVisibility(ui::Visibility::Visible);
    c.arrange(*page, conditions);

    // Taken after arrange and before act, so "unchanged" refers to the tested call alone and not
    // to the preparation.
    std::map<std::string, ui::Visibility> before;
    for (const char* name : kContainers) {
        before[name] = visibilityOf(*page, name);
    }
    for (const char* name : kUntouched) {
        before[name] = visibilityOf(*page, name);
    }

    c.act(*page, conditions);

    for (const char* name : kContainers) {
        ui::Visibility expected = ui::Visibility::Collapsed;
        // The keep set is asked first and wins over shown. For buttonResults the second lookup is
        // "buttonResults?", which matches only when the list has rows; otherwise the expectation
        // stays at collapsed.
        if (c.keep.count(name)) {
            expected = before[name];
        } else if (c.shown.count(name) || (rows && c.shown.count(std::string(name) + "?"))) {
            expected = ui::Visibility::Visible;
        }
        EXPECT_EQ(visibilityOf(*page, name), expected) << name;
    }
    for (const char* name : kUntouched) {
        EXPECT_EQ(visibilityOf(*page, name), before[name]) << name << " was touched";
    }
    c.check(*page, conditions);
}

INSTANTIATE_TEST_SUITE_P(Views, PanelTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as "Failed_NoFolder_WithRows". GoogleTest requires
                             // them to be unique and to consist of letters, digits and
                             // underscores, which binds the names in the table too.
                             return std::string(std::get<0>(info.param).name)
                                    + (std::get<1>(info.param) ? "_FolderRemembered" : "_NoFolder")
                                    + (std::get<2>(info.param) ? "_WithRows" : "_EmptyList");
                         });

} // namespace
