/*
 * Turns Designer markup into live widgets. loadMarkup parses the bytes, cuts the data templates
 * out of the document, lets ElementFactory build what is left, then applies string resources and
 * styles, connects the named elements and last gives the templates to their lists. LoadComponent
 * enters with a resource file and an existing component, DataTemplate::LoadContent with stored
 * template markup and no component, so a row instance passes through the same steps as a page. The
 * factory carries the state between the steps: the first error, the widgets by name and the
 * widgets in build order.
 */
#include "markup_loader.h"

#include "button.h"
#include "data_template.h"
#include "grid.h"
#include "list_view.h"
#include "password_box.h"
#include "progress_bar.h"
#include "stack_panel.h"
#include "style.h"
#include "symbol_icon.h"
#include "text_block.h"
#include "variable_sized_wrap_grid.h"
#include "wrap_layout.h"

#include "platform/resources/resource_loader.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QUiLoader>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

namespace {

using Maker = std::function<QWidget*(QWidget*)>;

// A ui:: class can be used in markup only when it has an entry here, because createWidget refuses
// other ui:: names.
const QHash<QString, Maker>& elementKinds()
{
    static const QHash<QString, Maker> kinds = {
        {QStringLiteral("ui::Grid"), [](QWidget* p) { return new Grid(p); }},
        {QStringLiteral("ui::StackPanel"), [](QWidget* p) { return new StackPanel(p); }},
        {QStringLiteral("ui::VariableSizedWrapGrid"), [](QWidget* p) { return new VariableSizedWrapGrid(p); }},
        {QStringLiteral("ui::TextBlock"), [](QWidget* p) { return new TextBlock(p); }},
        {QStringLiteral("ui::Button"), [](QWidget* p) { return new Button(p); }},
        {QStringLiteral("ui::PasswordBox"), [](QWidget* p) { return new PasswordBox(p); }},
        {QStringLiteral("ui::ProgressBar"), [](QWidget* p) { return new ProgressBar(p); }},
        {QStringLiteral("ui::ListView"), [](QWidget* p) { return new ListView(p); }},
        {QStringLiteral("ui::Style"), [](QWidget* p) { return new Style(p); }},
        {QStringLiteral("ui::SymbolIcon"), [](QWidget* p) { return new SymbolIcon(p); }},
    };
    return kinds;
}

// Builds our element classes by name. Errors are collected, not thrown: the
// form builder that calls us is not exception-safe.
class ElementFactory : public QUiLoader {
public:
    // With translation off, QUiLoader leaves the markup's texts as written; applyStringResources
    // replaces them afterwards by uid.
    explicit ElementFactory(QWidget* component) : component_(component) { setTranslationEnabled(false); }

    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override
    {
        QWidget* widget = nullptr;
        // A request without a parent is the markup's root. The waiting component takes that place
        // instead of a new widget, so the root's properties and children land on it.
        if (!parent && component_) {
            // inherits() also accepts base classes by their full name, so a component derived from
            // the root's class passes.
            if (!component_->inherits(className.toUtf8().constData())) {
                fail(QStringLiteral("the markup is for a %1, not a %2").arg(className, component_->metaObject()->className()));
                return nullptr;
            }
            // Clearing component_ makes sure the component is handed out once; a later request
            // without a parent builds a new widget.
            widget = std::exchange(component_, nullptr);
        } else if (const auto kind = elementKinds().constFind(className); kind != elementKinds().constEnd()) {
            widget = (*kind)(parent);
        } else if (className.startsWith(QLatin1String("ui::"))) {
            fail(QStringLiteral("unknown element kind %1").arg(className));
            return nullptr;
        } else {
            widget = QUiLoader::createWidget(className, parent, name);
        }
        if (!widget) {
            fail(QStringLiteral("cannot build a %1").arg(className));
            return nullptr;
        }
        widget->setObjectName(name);
        if (!name.isEmpty()) {
            // The later widget replaces the earlier one in built_, but the recorded error makes
            // loadMarkup throw before anyone looks a name up.
            if (built_.contains(name)) {
                fail(QStringLiteral("two elements are named %1").arg(name));
            }
            built_.insert(name, widget);
        }
        all_.push_back(widget);
        return widget;
    }

    QLayout* createLayout(const QString& className, QObject* parent, const QString& name) override
    {
        if (className == QLatin1String("ui::WrapLayout")) {
            // The cast gives null when the parent is itself a layout; the new layout then starts
            // without a parent.
            auto* layout = new WrapLayout(qobject_cast<QWidget*>(parent));
            layout->setObjectName(name);
            return layout;
        }
        return QUiLoader::createLayout(className, parent, name);
    }

    // Keeps the first message only, since later failures may just follow from it.
    void fail(const QString& message)
    {
        if (error_.isEmpty()) {
            error_ = message;
        }
    }

    // Empty as long as nothing has failed; loadMarkup checks it even when a root came back.
    QString error_;
    QHash<QString, QWidget*> built_;
    std::vector<QWidget*> all_;  // in the order built

private:
    // Null when no component was given or once the root has taken it.
    QWidget* component_;
};

// A template cut out of the page, with the name of the widget that held it. Whether that widget is
// a ListView is checked only after the build.
struct ExtractedTemplate {
    QString listName;
    QByteArray markup;
};

// Takes every ui::DataTemplate out of the document, each as a markup of its own
// whose root is the template's one widget.
std::vector<ExtractedTemplate> extractTemplates(QDomDocument& document)
{
    std::vector<ExtractedTemplate> extracted;
    const QDomElement customWidgets = document.documentElement().firstChildElement(QStringLiteral("customwidgets"));
    const QDomNodeList widgets = document.elementsByTagName(QStringLiteral("widget"));
    // The node list is live and would shift as elements are removed, so the templates are gathered
    // first and detached in a second pass.
    std::vector<QDomElement> templates;
    for (int i = 0; i < widgets.count(); ++i) {
        const QDomElement element = widgets.at(i).toElement();
        if (element.attribute(QStringLiteral("class")) == QLatin1String("ui::DataTemplate")) {
            templates.push_back(element);
        }
    }
    for (QDomElement& element : templates) {
        QDomElement owner = element.parentNode().toElement();
        const QDomElement root = element.firstChildElement(QStringLiteral("widget"));
        if (owner.tagName() != QLatin1String("widget") || owner.attribute(QStringLiteral("name")).isEmpty() || root.isNull()) {
            throw MarkupError("a data template must hold one widget and lie in a named list");
        }
        QDomDocument own;
        QDomElement ui = own.createElement(QStringLiteral("ui"));
        ui.setAttribute(QStringLiteral("version"), QStringLiteral("4.0"));
        own.appendChild(ui);
        // importNode makes a deep copy, so removing the original below leaves this one intact.
        ui.appendChild(own.importNode(root, true));
        // The template is loaded as a separate document later and needs the page's custom class
        // declarations there too.
        if (!customWidgets.isNull()) {
            ui.appendChild(own.importNode(customWidgets, true));
        }
        extracted.push_back({owner.attribute(QStringLiteral("name")), own.toByteArray()});
        // Once removed, the template never reaches the factory, which has no entry for
        // ui::DataTemplate and would fail the whole load.
        owner.removeChild(element);
    }
    return extracted;
}

// Names of the widgets, in document order.
QStringList widgetNames(const QDomDocument& document)
{
    QStringList names;
    const QDomNodeList widgets = document.elementsByTagName(QStringLiteral("widget"));
    for (int i = 0; i < widgets.count(); ++i) {
        const QString name = widgets.at(i).toElement().attribute(QStringLiteral("name"));
        if (!name.isEmpty()) {
            names.push_back(name);
        }
    }
    return names;
}

// Works on a best-effort basis: without a loader, or when a string is missing or empty, the
// element keeps the text from its markup. A button with uid "Login" takes its content from
// "Login\Content".
void applyStringResources(const std::vector<QWidget*>& widgets)
{
    std::shared_ptr<resources::ResourceLoader> strings;
    try {
        strings = resources::ResourceLoader::GetForCurrentView(QStringLiteral("Resources"));
    } catch (...) {
        strings = nullptr;
    }
    if (!strings) {
        return;
    }
    auto text = [&](const QString& uid, const char* property) {
        try {
            return strings->GetString(uid + QLatin1Char('\\') + QLatin1String(property));
        } catch (...) {
            return QString();
        }
    };
    for (QWidget* widget : widgets) {
        const QString uid = widget->property("uid").toString();
        if (uid.isEmpty()) {
            continue;
        }
        if (auto* block = qobject_cast<TextBlock*>(widget)) {
            if (const QString t = text(uid, "Text"); !t.isEmpty()) {
                block->setText(t);
            }
        } else if (auto* button = qobject_cast<Button*>(widget)) {
            if (const QString t = text(uid, "Content"); !t.isEmpty()) {
                button->setContent(t);
            }
        } else if (auto* box = qobject_cast<PasswordBox*>(widget)) {
            if (const QString t = text(uid, "PlaceholderText"); !t.isEmpty()) {
                box->setPlaceholderText(t);
            }
        }
        // The tip doubles as the accessible name, which gives an element without text, such as an
        // icon, something for a screen reader to say.
        if (const QString tip = text(uid, "ToolTip"); !tip.isEmpty()) {
            widget->setToolTip(tip);
            widget->setAccessibleName(tip);
        }
    }
}

// The styles go after the root's own sheet, so at equal specificity their rules win. Set on the
// root, the sheet reaches all its descendants.
void applyStyles(QWidget* root, const std::vector<QWidget*>& widgets)
{
    QString sheet;
    for (QWidget* widget : widgets) {
        if (const auto* style = qobject_cast<Style*>(widget)) {
            sheet += style->styleSheet() + QLatin1Char('\n');
        }
    }
    if (!sheet.isEmpty()) {
        root->setStyleSheet(root->styleSheet() + QLatin1Char('\n') + sheet);
    }
}

} // namespace

// With a component, parent must be null, because the factory puts the component in place only for
// a root without a parent. A null connector skips the connecting step.
QWidget* loadMarkup(const QByteArray& markup, QWidget* component, QWidget* parent, IComponentConnector* connector)
{
    QDomDocument document;
    QString parseError;
    int errorLine = 0;
    if (!document.setContent(markup, &parseError, &errorLine)) {
        throw MarkupError(
            QStringLiteral("the markup is not well-formed: %1 (line %2)").arg(parseError).arg(errorLine).toStdString());
    }
    const std::vector<ExtractedTemplate> templates = extractTemplates(document);
    // Taken after the extraction, so names inside templates are not connected here but when a row
    // is instantiated.
    const QStringList names = widgetNames(document);

    QByteArray cleaned = document.toByteArray();
    QBuffer buffer(&cleaned);
    buffer.open(QIODevice::ReadOnly);
    ElementFactory factory(component);
    QWidget* root = factory.load(&buffer, parent);
    // A new root is ours to drop when the markup fails; a component's children
    // go with the component.
    std::unique_ptr<QWidget> owned(root && !component ? root : nullptr);
    // A root can come back although an element failed, for example on a duplicate name, so both
    // are checked. The factory's own message is preferred as the more specific one.
    if (!factory.error_.isEmpty() || !root) {
        const QString reason = !factory.error_.isEmpty() ? factory.error_ : factory.errorString();
        throw MarkupError(QStringLiteral("the markup does not load: %1").arg(reason).toStdString());
    }

    applyStringResources(factory.all_);
    applyStyles(root, factory.all_);

    if (connector) {
        // Goes by the document's names rather than built_, whose hash order is arbitrary. An id of
        // 0 means the component has no use for that element.
        for (const QString& name : names) {
            const int id = connector->connectionIdOf(name);
            if (QWidget* element = factory.built_.value(name); id != 0 && element) {
                connector->Connect(id, element);
            }
        }
    }
    // Templates come last because setItemTemplate builds an instance at once, which enters
    // loadMarkup again and may call Connect; by then the page's own elements are connected.
    for (const ExtractedTemplate& found : templates) {
        auto* list = qobject_cast<ListView*>(factory.built_.value(found.listName));
        if (!list) {
            throw MarkupError(QStringLiteral("the data template in %1 needs a ui::ListView").arg(found.listName).toStdString());
        }
        // Later instances connect through this same pointer, so the connector has to outlive the
        // list's use of the template.
        list->setItemTemplate(DataTemplate(found.markup, connector));
    }
    (void)owned.release();
    return root;
}

void LoadComponent(QWidget* component, const QString& resourcePath, IComponentConnector& connector)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw MarkupError(QStringLiteral("cannot read the markup %1").arg(resourcePath).toStdString());
    }
    loadMarkup(file.readAll(), component, nullptr, &connector);
}

// Parses the markup anew on each call, so instances share no widgets. With a null parent the
// caller owns the result.
QWidget* DataTemplate::LoadContent(QWidget* parent) const
{
    return loadMarkup(markup_, nullptr, parent, connector_);
}

} // namespace ui
