// OptionsSource: where a run reads its options, at the moment of use.
#pragma once

#include "run/run_options.hpp"

namespace tapsmith::run {

// Read at the moment of use, so that a change the operator makes during a run reaches it where
// the rules say (Device, Port, TCK and Target when the adapter connects, and at the start of
// each execute pass, which connects anew when they changed).
class OptionsSource {
public:
    virtual ~OptionsSource() = default;
    virtual const RunOptions& options() const = 0;
};

}  // namespace tapsmith::run
