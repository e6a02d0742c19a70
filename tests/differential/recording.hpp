// Recordings of tapsmith-sim-server: a client run against a fresh server on a loopback port, and
// the Updates, idle stays and resets the server wrote down.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {

struct Recorded {
    std::vector<std::string> lines;
    CommandResult client;
    int server_status = -1;
    std::string server_errors;
};

// Starts tapsmith-sim-server on a free loopback port, runs `client` against it and gives the
// recording once the server has ended (it serves one client and ends when the client goes, at the
// latest after its timeout).
inline Recorded record(const ScratchFolder& folder, const std::string& name,
                       const std::function<CommandResult(const std::string& port)>& client) {
    Recorded r;
    const std::string record_file = folder.file(name + ".rec");
    const std::string error_file = folder.file(name + ".server-err");
    BackgroundProcess server(TAPSMITH_SIM_SERVER,
                             {"--rbb", "0", "--clients", "1", "--record", record_file, "--timeout", "60"}, error_file);
    const auto line = server.read_line(10000);
    if (!line || line->rfind("rbb ", 0) != 0) {
        r.server_status = server.wait();
        r.server_errors = "the server named no port";
        return r;
    }
    r.client = client(line->substr(4));
    r.server_status = server.wait();
    r.lines = read_lines(record_file);
    for (const std::string& e : read_lines(error_file)) r.server_errors += e + "\n";
    return r;
}

// tapsmith-cli with no settings and RUNTEST counted in TCK pulses, `args` before the file, against
// the server on `port` (through a configuration written into `folder`). The server takes in at once
// whatever a client writes ahead (a run of a million clocks is 2 MB) and answers the next read
// once it has played all of it, which a sanitizer build on a busy machine may take longer for
// than the link's default wait: the link waits as long as the server does for it.
inline CommandResult run_tapsmith_against(const ScratchFolder& folder, const std::string& port,
                                          const std::vector<std::string>& args, const std::string& file) {
    const std::string config =
        folder.write("sim.conf", "remote = rbb:127.0.0.1:" + port + "\nremote_timeout = 60000\n");
    std::vector<std::string> all = {"--settings", "/dev/null", "--runtest", "tck"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(file);
    return run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", all, folder.path().string(), "",
                       {"TAPSMITH_SIM=" + config});
}

}  // namespace tapsmith::testing
