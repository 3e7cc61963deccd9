/*
 * Adapts the item list of a fileItem to the row interface of a list control. Counts, rows and
 * texts are read live from the shared list, and its change signals are forwarded, so no copy has
 * to be kept in step. registerFileItemRows ties the adapter to the path "Items".
 */
#include "file_item_rows.h"

namespace velmor {

// container_ is declared before items_ and so is initialized first; items_ must read the member,
// because the parameter has been moved from. A null container gives zero rows.
FileItemRows::FileItemRows(std::shared_ptr<Compress::fileItem> container)
    : container_(std::move(container)), items_(container_ ? container_->Items() : nullptr)
{
    if (items_) {
        connect(items_.get(), &ui::CollectionNotifier::inserted, this, &RowSource::inserted);
        connect(items_.get(), &ui::CollectionNotifier::cleared, this, &RowSource::cleared);
    }
}

int FileItemRows::count() const
{
    return items_ ? static_cast<int>(items_->count()) : 0;
}

// The row must lie in 0 to count() - 1.
std::any FileItemRows::item(int row) const
{
    return items_->at(static_cast<std::size_t>(row));
}

QString FileItemRows::text(int row, const QString& path) const
{
    const Compress::fileItemPtr& entry = items_->at(static_cast<std::size_t>(row));
    // A null entry and an unknown path both give an empty text.
    if (!entry) {
        return {};
    }
    if (path == QLatin1String("name")) {
        return entry->name();
    }
    if (path == QLatin1String("sizetext")) {
        return entry->sizetext();
    }
    return {};
}

void registerFileItemRows()
{
    ui::registerItemsSource<Compress::fileItemPtr>(
        QStringLiteral("Items"), [](const Compress::fileItemPtr& container) -> std::shared_ptr<ui::RowSource> {
            return std::make_shared<FileItemRows>(container);
        });
}

} // namespace velmor
