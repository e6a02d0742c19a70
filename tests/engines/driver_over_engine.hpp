// A USB driver in this process over an engine made afresh for each of its connections, without a
// device: for the drivers' tests and benchmarks.
#pragma once

#include <memory>

namespace tapsmith::testing {

template <class Driver, class Engine, class Options>
struct DriverOverEngine {
    // What each connection's engine is made from; set before the connection.
    Options options;
    // The engine of the last connection; null before the first.
    Engine* engine_ = nullptr;
    Driver driver{[this] {
                      auto engine = std::make_unique<Engine>(options);
                      engine_ = engine.get();
                      return engine;
                  },
                  ""};
};

}  // namespace tapsmith::testing
