#pragma once

#include "platform/storage/storage_item.h"

#include <QString>

namespace appmodel {

// An activated path that names no file or folder (or one that cannot be
// opened): a storage item that is neither.
class MissingItem final : public storage::IStorageItem {
public:
    MissingItem(QString name, QString path) : name_(std::move(name)), path_(std::move(path)) {}
    QString Name() const override { return name_; }
    QString Path() const override { return path_; }

private:
    QString name_;
    QString path_;
};

} // namespace appmodel
