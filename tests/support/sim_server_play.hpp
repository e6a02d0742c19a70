// A program played by tapsmith-cli against a fresh tapsmith-sim-server, through the simulated
// adapter's remote key or the driver of the protocol (the network driver for rbb and xvc, the
// CMSIS-DAP driver for dap), with the server's recording of Updates.
#pragma once

#include <string>
#include <vector>

#include "support/background_process.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"
#include "support/sim_server_process.hpp"

namespace tapsmith::testing {

// One program played against tapsmith-sim-server.
struct Played {
    CommandResult client;
    std::vector<std::string> recording;
    int server_status = -1;
};

// How the player reaches the server: the driver of the protocol, or the simulated adapter's
// remote key (rbb and xvc only).
enum class Via { NetworkDriver, SimRemote };

inline Played play(const std::string& protocol, Via via, const std::string& svf, const std::vector<std::string>& flags,
                   const std::string& chain = "", const std::vector<std::string>& server_flags = {}) {
    ScratchFolder folder;
    Played p;
    const std::string record = folder.file("updates.txt");
    std::vector<std::string> server_args = {"--clients", "1"};  // waited for after its one client
    if (!chain.empty()) server_args.insert(server_args.end(), {"--chain", chain});
    server_args.insert(server_args.end(), server_flags.begin(), server_flags.end());
    SimServerProcess server(protocol, record, server_args);
    if (server.target().empty()) return p;
    const std::string& target = server.target();
    std::vector<std::string> args = {"--settings", "/dev/null"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<std::string> env = {"TAPSMITH_SIM="};
    if (via == Via::NetworkDriver)
        args.insert(args.end(), {"--device", protocol == "dap" ? "CMSIS-DAP" : "network", "--target", target});
    else env = {"TAPSMITH_SIM=" + folder.write("sim.conf", "remote = " + target + "\n")};
    args.push_back(svf);
    p.client = run_command(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", args, folder.path().string(), "", env);
    p.server_status = server.wait();
    p.recording = read_lines(record);
    return p;
}

}  // namespace tapsmith::testing
