// The process-wide session and the folder of the file this code was loaded from.
#include "sim_entry_points.hpp"

#include "config_file.hpp"
#include "driver_exports.hpp"

namespace tapsmith::sim {

Session& session() {
    static Session instance(driver_kit::own_library_folder());
    return instance;
}

}  // namespace tapsmith::sim

tapsmith::driver_kit::Driver& tapsmith::driver_kit::library_driver() { return sim::session(); }
