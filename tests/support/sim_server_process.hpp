// SimServerProcess: tapsmith-sim-server started on a free loopback port for a test, the target
// that reaches it read from its first line.
#pragma once

#include <string>
#include <vector>

#include "support/background_process.hpp"

namespace tapsmith::testing {

// tapsmith-sim-server serving `protocol` ("rbb", "xvc" or "dap") on a free loopback port, its
// Updates recorded in `record`, with `flags` after its own (--chain, --clients, ...).
class SimServerProcess {
public:
    SimServerProcess(const std::string& protocol, const std::string& record, const std::vector<std::string>& flags)
        : process_(TAPSMITH_SIM_SERVER, arguments(protocol, record, flags)) {
        const auto line = process_.read_line(10000);
        if (line && line->rfind(protocol + " ", 0) == 0)
            target_ = protocol + ":127.0.0.1:" + line->substr(protocol.size() + 1);
    }
    // "rbb:127.0.0.1:PORT"; empty when the server did not start.
    const std::string& target() const { return target_; }
    // Waits for the server to end (once its clients are served) and gives its exit status.
    int wait() { return process_.wait(); }

private:
    static std::vector<std::string> arguments(const std::string& protocol, const std::string& record,
                                              const std::vector<std::string>& flags) {
        std::vector<std::string> args = {"--" + protocol, "0", "--record", record, "--timeout", "30"};
        args.insert(args.end(), flags.begin(), flags.end());
        return args;
    }

    BackgroundProcess process_;
    std::string target_;
};

}  // namespace tapsmith::testing
