// The process-wide session, its trace and the folder of the file this code was loaded from.
#include "sim_entry_points.hpp"

#include "config_file.hpp"
#include "driver_exports.hpp"
#include "tracing_driver.hpp"

namespace tapsmith::sim {

namespace {

// The trace goes before the session it wraps.
struct TracedSession {
    Session session{driver_kit::own_library_folder()};
    TracingDriver trace{session};
};

TracedSession& traced_session() {
    static TracedSession instance;
    return instance;
}

}  // namespace

Session& session() { return traced_session().session; }

}  // namespace tapsmith::sim

tapsmith::driver_kit::EntryPoints& tapsmith::driver_kit::library_driver() { return sim::traced_session().trace; }
