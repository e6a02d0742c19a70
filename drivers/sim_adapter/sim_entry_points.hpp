// The simulated adapter's one process-wide session and its trace: what the entry points of
// cvxlink.so and cvxlink2.so (the kit's exports) and the in-process driver table act on.
#pragma once

#include "sim_session.hpp"

namespace tapsmith::sim {

// The session, made at its first use with the folder of the file this code was loaded from
// (the shared library, or the executable it is linked into). The kit's library_driver() is
// this session behind its trace (TracingDriver).
Session& session();

}  // namespace tapsmith::sim
