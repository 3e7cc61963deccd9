#pragma once

#include <stdexcept>

namespace formats {

// Every failure of the archive-format layer: an archive that cannot be read,
// damaged data, a wrong or missing password, an entry that cannot be written.
// Messages name what went wrong and never contain a password.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace formats
