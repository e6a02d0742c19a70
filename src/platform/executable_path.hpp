// The running executable's own path and folder.
#pragma once

#include <string>

namespace tapsmith::platform {

// Full path of the running executable; empty when it cannot be found.
std::string executable_path();
// The folder of the running executable, without a trailing "/"; empty when unknown.
std::string executable_folder();

}  // namespace tapsmith::platform
