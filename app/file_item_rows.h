#pragma once

#include "archive/file_item.h"
#include "platform/ui/row_source.h"

#include <memory>

namespace velmor {

// The rows of a results container as a list shows them: its Items, each row
// with the texts "name" and "sizetext" and the row's fileItem as its context.
class FileItemRows : public ui::RowSource {
    Q_OBJECT
public:
    explicit FileItemRows(std::shared_ptr<Compress::fileItem> container);

    int count() const override;
    std::any item(int row) const override;
    QString text(int row, const QString& path) const override;

private:
    std::shared_ptr<Compress::fileItem> container_;
    std::shared_ptr<Compress::fileItem::ItemList> items_;
};

// Lets a list whose data context is a results container show its Items.
void registerFileItemRows();

} // namespace velmor
