// A program played by tapsmith-cli through a test build of a USB driver library whose device is
// an engine with the simulated chain, with the engine's recording of Updates: the same harness
// for every USB driver.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/programs.hpp"
#include "support/run_command.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {

// A driver library as the CLI finds it, and how its engine is told its settings.
struct DriverBuild {
    std::string file_name;    // "tapsmith-ftdi.so": the name the CLI loads
    std::string library;      // the file to put there
    std::string device;       // "FTDI": the --device value
    std::string engine_env;   // "TAPSMITH_FTDI_ENGINE": names the engine's settings file
    std::string config_env;   // "TAPSMITH_FTDI": names the driver's configuration file
};

// A copy of tapsmith-cli in `folder`/bin with `library` beside it as `file_name`.
inline std::string install_cli(const ScratchFolder& folder, const std::string& library, const std::string& file_name) {
    namespace fs = std::filesystem;
    const fs::path bin = folder.path() / "bin";
    fs::create_directories(bin);
    fs::copy_file(std::string(TAPSMITH_BIN_DIR) + "/tapsmith-cli", bin / "tapsmith-cli", fs::copy_options::skip_existing);
    fs::copy_file(library, bin / file_name, fs::copy_options::overwrite_existing);
    return (bin / "tapsmith-cli").string();
}

struct EngineRun {
    CommandResult client;
    std::vector<std::string> recording;
};

// `program` through `build`, the engine's settings being its recording, the program's chain and
// `engine_lines`; the driver's configuration file is `config_lines`.
inline EngineRun play_on_engine(const DriverBuild& build, const Program& program, const std::string& engine_lines = "",
                                const std::string& config_lines = "") {
    ScratchFolder folder;
    const std::string cli = install_cli(folder, build.library, build.file_name);
    const std::string record = folder.file("updates.txt");
    std::string settings = "record = " + record + "\n" + engine_lines;
    if (!program.chain.empty()) settings += "chain = " + program.chain + "\n";
    std::vector<std::string> args = {"--settings", "/dev/null", "--device", build.device};
    args.insert(args.end(), program.flags.begin(), program.flags.end());
    args.push_back(program.svf);
    EngineRun r;
    r.client = run_command(cli, args, folder.path().string(), "",
                           {build.engine_env + "=" + folder.write("engine.conf", settings),
                            build.config_env + "=" + folder.write("driver.conf", config_lines)});
    r.recording = read_lines(record);
    return r;
}

}  // namespace tapsmith::testing
