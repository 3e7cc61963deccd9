#pragma once

#include <QString>

namespace Common {

// The service hub every part of the app reaches without holding an object.
class Globals {
public:
    // A resource key's text in the user's language; the empty string when the
    // strings cannot be loaded or the key has no text.
    static QString localize(const QString& key);
};

} // namespace Common
