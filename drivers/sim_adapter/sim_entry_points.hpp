// The simulated adapter's one process-wide session: what the entry points of cvxlink.so and
// cvxlink2.so (the kit's exports) and the in-process driver table act on.
#pragma once

#include "sim_session.hpp"

namespace tapsmith::sim {

// The session, made at its first use with the folder of the file this code was loaded from
// (the shared library, or the executable it is linked into). It is also the kit's
// library_driver().
Session& session();

}  // namespace tapsmith::sim
