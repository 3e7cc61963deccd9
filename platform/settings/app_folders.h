#pragma once

#include <QString>

namespace settings {

enum class AppFolder {
    Config, // $XDG_CONFIG_HOME/velmor: local settings
    Data,   // $XDG_DATA_HOME/velmor: what belongs to the installation
    State,  // $XDG_STATE_HOME/velmor: crash reports, service records
};

// The app's own folder of that kind, created (owner-only) when missing. A
// relative XDG variable is ignored, as the base directory rules say.
QString appFolder(AppFolder kind);

// The same without creating anything.
QString appFolderPath(AppFolder kind);

// Creates the folder and its parents when missing, the folder itself
// owner-only; whether it exists afterwards.
bool makePrivateFolder(const QString& path);

} // namespace settings
