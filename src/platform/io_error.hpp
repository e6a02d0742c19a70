// IoError: an input/output failure that ends the current operation.
#pragma once

#include <stdexcept>
#include <string>

namespace tapsmith {

// Thrown where a file cannot be opened, read or written; caught once per operation by the
// front end, which shows the message.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tapsmith
