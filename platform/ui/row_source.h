#pragma once

#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <typeindex>

namespace ui {

// The rows a list shows, as the list sees them: how many, each row's data
// context and the text of a binding path in a row. It announces insertions
// and clearing, so the list can follow.
class RowSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int count() const = 0;
    virtual std::any item(int row) const = 0;
    virtual QString text(int row, const QString& path) const = 0;

signals:
    void inserted(int row);
    void cleared();
};

using RowSourceFactory = std::function<std::shared_ptr<RowSource>(const std::any& context)>;

// How a data context of one type yields rows for a binding path (a list's
// ItemsSource). The app registers its types; the lists stay ignorant of them.
void registerItemsSource(std::type_index contextType, const QString& path, RowSourceFactory factory);

template <typename Context>
void registerItemsSource(const QString& path, std::function<std::shared_ptr<RowSource>(const Context&)> factory)
{
    registerItemsSource(typeid(Context), path, [factory = std::move(factory)](const std::any& context) {
        return factory(std::any_cast<const Context&>(context));
    });
}

// The rows of a data context for a path; null when nothing is registered for
// the context's type and path (or the context is empty).
std::shared_ptr<RowSource> resolveItemsSource(const std::any& context, const QString& path);

} // namespace ui
