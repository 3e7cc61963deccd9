#include "app/main_page.h"
#include "platform/ui/markup_loader.h"
#include "tests/support/temp_dir.h"

#include <QDomDocument>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The app's own markup with the named element (and what it holds) taken out.
QString markupWithout(const QString& name, const testsupport::TempDir& dir)
{
    QFile markup(QStringLiteral(":/velmor/MainPage.ui"));
    EXPECT_TRUE(markup.open(QIODevice::ReadOnly));
    QDomDocument document;
    EXPECT_TRUE(document.setContent(markup.readAll()));
    const QDomNodeList widgets = document.elementsByTagName(QStringLiteral("widget"));
    for (int i = 0; i < widgets.count(); ++i) {
        QDomElement element = widgets.at(i).toElement();
        if (element.attribute(QStringLiteral("name")) == name) {
            QDomNode place = element.parentNode().nodeName() == QLatin1String("item") ? element.parentNode() : element;
            place.parentNode().removeChild(place);
            break;
        }
    }
    return dir.write(name + QStringLiteral(".ui"), document.toByteArray());
}

class PageWithMarkup : public velmor::MainPage {
public:
    explicit PageWithMarkup(const QString& markup) : MainPage(markup, nullptr) {}
};

class MissingElement : public ::testing::TestWithParam<const char*> {};

// A named element the markup lacks is a construction error that names it,
// not a null field for the first panel change to crash on.
TEST_P(MissingElement, FailsTheConstructionAndIsNamed)
{
    testsupport::TempDir dir;
    const QString markup = markupWithout(QString::fromLatin1(GetParam()), dir);
    try {
        PageWithMarkup page(markup);
        FAIL() << "the page was constructed";
    } catch (const ui::MarkupError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam()), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MissingElement,
                         ::testing::Values("textblockCancel", "gridSupport", "String39", "ButtonStyleMain"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
