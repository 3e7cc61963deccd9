/*
 * Turns a list of storage items and a requested operation into what Qt needs for a drag: mime data
 * with file URLs and a set of drop actions.
 */
#include "data_package.h"

#include <QUrl>

namespace ui {

void DataPackage::SetStorageItems(std::vector<std::shared_ptr<storage::IStorageItem>> items)
{
    // toMimeData() dereferences the items unchecked, so nulls are dropped here.
    std::erase(items, nullptr);
    items_ = std::move(items);
}

std::unique_ptr<QMimeData> DataPackage::toMimeData() const
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& item : items_) {
        urls.push_back(QUrl::fromLocalFile(item->Path()));
    }
    data->setUrls(urls);
    return data;
}

Qt::DropActions DataPackage::dropActions() const
{
    Qt::DropActions actions;
    // The values are bit flags: 3 yields both Copy and Move.
    const int operation = static_cast<int>(operation_);
    if (operation & static_cast<int>(DataPackageOperation::Copy)) {
        actions |= Qt::CopyAction;
    }
    if (operation & static_cast<int>(DataPackageOperation::Move)) {
        actions |= Qt::MoveAction;
    }
    if (operation & static_cast<int>(DataPackageOperation::Link)) {
        actions |= Qt::LinkAction;
    }
    return actions;
}

} // namespace ui
