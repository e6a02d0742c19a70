// The process-wide session and the folder of the file this code was loaded from.
#include "sim_entry_points.hpp"

#include <dlfcn.h>
#include <string>

#include "driver_exports.hpp"

namespace tapsmith::sim {

namespace {

const int anchor = 0;

// The folder of the shared library (or, linked in, the executable) that holds this code.
std::string own_folder() {
    Dl_info info{};
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string{} : path.substr(0, slash);
}

}  // namespace

Session& session() {
    static Session instance(own_folder());
    return instance;
}

}  // namespace tapsmith::sim

tapsmith::driver_kit::Driver& tapsmith::driver_kit::library_driver() { return sim::session(); }
