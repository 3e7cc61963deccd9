#pragma once

#include <QString>

namespace notifications {

// The local file behind a package address "ms-appx:///Assets/NAME": the
// installed Assets folder next to the program or in its share folder, else
// the copy embedded in the program (:/Assets/NAME), written once into the
// user's cache folder. A plain file:// address or absolute path is taken as
// it is. The empty string for anything else, for names that leave the Assets
// folder, and for images that exist nowhere.
QString localFileOf(const QString& address);

} // namespace notifications
