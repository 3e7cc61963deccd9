#pragma once

#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

namespace pickers {

enum class PickerViewMode { List, Thumbnail };
enum class PickerLocationId { Desktop, Downloads };

// What both pickers share. Owner is our addition: the dialog is modal to
// the owner's window, so nothing behind it can start a second pick.
struct PickerOptions {
    PickerViewMode ViewMode = PickerViewMode::List;
    PickerLocationId SuggestedStartLocation = PickerLocationId::Downloads;
    QString CommitButtonText;
    // Extensions with their dot (".zip"), matched whatever the letter case,
    // or "*" for every file; in the order added.
    QStringList FileTypeFilter;
    QPointer<QWidget> Owner;
};

// Several files; the picked files in the dialog's order, none when cancelled.
class FileOpenPicker : public PickerOptions {
public:
    QCoro::Task<std::vector<std::shared_ptr<storage::StorageFile>>> PickMultipleFilesAsync();
};

// One folder; null when cancelled.
class FolderPicker : public PickerOptions {
public:
    QCoro::Task<std::shared_ptr<storage::StorageFolder>> PickSingleFolderAsync();
};

// The desktop's own dialog is used where the platform theme offers one;
// tests turn that off to answer Qt's dialog themselves. The environment
// variable VELMOR_QT_FILE_DIALOG=1 does the same for a whole process.
void setUseNativeDialogs(bool use);

// The folder a start location names, the home folder when it is missing.
QString startFolder(PickerLocationId location);
// A glob that matches the extension in any letter case: ".zip" gives
// "*.[zZ][iI][pP]"; "*" gives "*".
QString caseInsensitivePattern(const QString& filter);

} // namespace pickers
