#pragma once

#include "desktop_entry.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace notifications {

// A tile that cannot be pinned, read or changed.
class TileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A pinned tile is a desktop entry of its own in the user's applications
// folder ($XDG_DATA_HOME/applications), named after the app's entry and the
// tile id, so the application menu lists it beside the app.
namespace tile_entry {

// The entry's file; throws TileError for an id other than 1 to 64 letters,
// digits, "." and "_".
QString path(const QString& tileId);
std::optional<DesktopEntry> read(const QString& tileId);
// Atomically: the entry is either the old one or the new one, never a part.
// Throws TileError when it cannot be written.
void write(const QString& tileId, const DesktopEntry& entry);
// True when an entry was removed.
bool remove(const QString& tileId);

} // namespace tile_entry

} // namespace notifications
