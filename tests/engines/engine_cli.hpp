// tapsmith-cli with the test build of a USB driver library beside it, its engine standing in
// for the USB chip: the programs played that way, with the engine's recording of Updates.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {

// A driver library and how tapsmith-cli reaches it.
struct UsbDriverBuild {
    std::string device;                 // --device
    std::string library;                // the library file to play with
    std::string file_name;              // its name beside tapsmith-cli ("tapsmith-ftdi.so")
    std::string engine_env;             // names the engine's settings (test builds only)
    std::string config_env;             // names the driver's configuration file
    std::vector<std::string> env = {};  // more of tapsmith-cli's environment ("NAME=value")
};

// A copy of tapsmith-cli in `folder`/bin with the driver's library beside it.
inline std::string install_cli(const ScratchFolder& folder, const UsbDriverBuild& driver) {
    namespace fs = std::filesystem;
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", bin / "tapsmith-cli");
    fs::copy_file(driver.library, bin / driver.file_name);
    return (bin / "tapsmith-cli").string();
}

struct EngineRun {
    CommandResult client;
    std::vector<std::string> recording;
};

// `program` through the driver over its engine, with `engine_lines` added to the engine's
// settings and `config_lines` as the driver's configuration file (so that no machine's file is
// read).
inline EngineRun play_on_engine(const UsbDriverBuild& driver, const Program& program,
                                const std::string& engine_lines = "", const std::string& config_lines = "") {
    ScratchFolder folder;
    const std::string cli = install_cli(folder, driver);
    const std::string record = folder.file("updates.txt");
    std::string settings = "record = " + record + "\n" + engine_lines;
    if (!program.chain.empty()) settings += "chain = " + program.chain + "\n";
    std::vector<std::string> args = {"--settings", "/dev/null", "--device", driver.device};
    args.insert(args.end(), program.flags.begin(), program.flags.end());
    args.push_back(program.svf);
    std::vector<std::string> env = driver.env;
    env.push_back(driver.engine_env + "=" + folder.write("engine.conf", settings));
    env.push_back(driver.config_env + "=" + folder.write("driver.conf", config_lines));
    EngineRun r;
    r.client = run_command(cli, args, folder.path().string(), "", env);
    r.recording = read_lines(record);
    return r;
}

}  // namespace tapsmith::testing
