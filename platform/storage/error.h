#pragma once

#include <stdexcept>
#include <string>

namespace storage {

// Every failure of the storage layer: a refused name, a file that cannot be
// opened, a read or write that the system refused. The message says which.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace storage
