#pragma once

#include "platform/storage/storage_item.h"

#include <QMimeData>
#include <Qt>

#include <memory>
#include <vector>

namespace ui {

enum class DataPackageOperation : int { None = 0, Copy = 1, Move = 2, Link = 4 };

// What a drag offers. Storage items go out as a text/uri-list of their paths.
class DataPackage {
public:
    DataPackageOperation RequestedOperation() const { return operation_; }
    void setRequestedOperation(DataPackageOperation operation) { operation_ = operation; }

    // Offers the items; a drop target may only read them.
    void SetStorageItems(std::vector<std::shared_ptr<storage::IStorageItem>> items);
    const std::vector<std::shared_ptr<storage::IStorageItem>>& storageItems() const { return items_; }

    bool isEmpty() const { return items_.empty(); }
    // The offer as Qt drag data: file URLs, in the order given.
    std::unique_ptr<QMimeData> toMimeData() const;
    Qt::DropActions dropActions() const;

private:
    DataPackageOperation operation_ = DataPackageOperation::None;
    std::vector<std::shared_ptr<storage::IStorageItem>> items_;
};

} // namespace ui
