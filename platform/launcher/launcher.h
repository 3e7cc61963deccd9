#pragma once

#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace launcher {

struct FolderLauncherOptions {
    // Items of the folder the file manager selects when it shows the folder.
    std::vector<std::shared_ptr<storage::IStorageItem>> ItemsToSelect;
};

// Opens folders, files and web addresses with the user's own applications:
// through xdg-open, and a folder with items selected through the file
// manager's org.freedesktop.FileManager1 D-Bus interface. Each yields true
// when the request was handed on, false when nothing could take it; none
// waits for the application it starts, and none blocks the UI thread.
class Launcher {
public:
    static QCoro::Task<bool> LaunchFolderAsync(std::shared_ptr<storage::StorageFolder> folder);
    // Falls back to opening the folder alone when no file manager answers.
    static QCoro::Task<bool> LaunchFolderAsync(std::shared_ptr<storage::StorageFolder> folder,
                                               FolderLauncherOptions options);
    // Refuses (false) files that would run as programs: executables, scripts,
    // desktop entries. They may come straight out of an untrusted archive.
    static QCoro::Task<bool> LaunchFileAsync(std::shared_ptr<storage::StorageFile> file);
    // Only absolute addresses; false for anything else.
    static QCoro::Task<bool> LaunchUriAsync(QUrl uri);

    // Starts a program without waiting for it; true when it started.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    // Replaces how the opener is started (tests record instead); an empty
    // starter restores QProcess::startDetached.
    static void setProcessStarter(ProcessStarter starter);

    // Whether the file would run as a program when opened.
    static bool isRunnable(const QString& path);
};

} // namespace launcher
