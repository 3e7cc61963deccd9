#pragma once

#include "platform/storage/storage_folder.h"

#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace accesscache {

// A refused addition or a lookup that found no folder; the message says why.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Folders the app may reach again in later runs, each under a random token.
// The list lives in one owner-only file, rewritten atomically on every change,
// and records each folder's device and inode, so that a folder that was
// replaced by another one at the same path is not handed out.
class FutureAccessList {
public:
    // The list of the app's data folder.
    static FutureAccessList& Default();
    explicit FutureAccessList(QString filePath);

    // The most entries the list keeps; adding past it drops the oldest.
    static constexpr std::size_t MaximumItemsAllowed = 1000;

    // Remembers the folder and gives its new token. Throws accesscache::Error
    // when the list file cannot be written (the list stays as it was).
    QString Add(const std::shared_ptr<storage::StorageFolder>& folder, const QString& metadata);
    // The folder of the token. Throws accesscache::Error when the token is not
    // in the list, or its folder is gone or is no longer the same folder.
    QCoro::Task<std::shared_ptr<storage::StorageFolder>> GetFolderAsync(QString token);
    bool ContainsItem(const QString& token) const;
    std::size_t size() const;

    const QString& filePath() const { return filePath_; }

private:
    QString filePath_;
};

// The platform's entry point, as the page names it.
struct StorageApplicationPermissions {
    static accesscache::FutureAccessList& FutureAccessList() { return accesscache::FutureAccessList::Default(); }
};

} // namespace accesscache
