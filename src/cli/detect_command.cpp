// tapsmith-cli --detect: connect, read the chain, print the table or the fault.
#include "cli/detect_command.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "cli/console_host.hpp"
#include "jtag/chain_detect.hpp"
#include "jtag/device_list.hpp"
#include "jtag/preflight.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "players/player_set.hpp"
#include "platform/clock.hpp"
#include "platform/executable_path.hpp"

namespace tapsmith::cli {

namespace {
enum DetectStatus { detect_read = 0, detect_chain_fault = 1, detect_usage = 2, detect_adapter = 3 };

std::string tck_text_of(const CliOptions& options) {
    const int tck = run::position_of(options.run.tck);
    return tck >= 0 && tck < static_cast<int>(tck_items.size()) ? tck_items[tck] : "this TCK";
}

// Connects through the adapter of `players` and reads the chain into `reading`, unless the run has read it
// already; false, with the exit status, when the adapter could not be used (its message
// already shown).
bool read_chain(const CliOptions& options, players::PlayerSet& players, std::optional<jtag::ChainReading>& reading,
                int& status) {
    if (reading) return true;
    std::vector<std::string> problems;
    const jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), problems);
    for (const std::string& p : problems) std::fprintf(stderr, "tapsmith-cli: devices.conf: %s\n", p.c_str());
    jtag_io::Adapter& adapter = players.adapter();
    jtag::ScanEngine engine(adapter, players.clock());
    if (!adapter.adapter_ensure_connected()) {
        status = detect_adapter;
        return false;
    }
    jtag::ChainReading read = jtag::ChainDetector().read(engine, devices, tck_text_of(options));
    engine.check_link();
    if (adapter.message_shown()) {
        status = detect_adapter;
        return false;
    }
    reading = std::move(read);
    return true;
}
}  // namespace

int run_detect(const CliOptions& options) {
    ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, nullptr);
    run::RunControl control;
    players::PlayerSet players(host, control);
    std::optional<jtag::ChainReading> read;
    int status = detect_read;
    if (!read_chain(options, players, read, status)) return status;
    const jtag::ChainReading& reading = *read;

    std::fputs(jtag::format_chain_table(reading).c_str(), stdout);
    if (reading.fault != jtag::ChainFault::none) {
        std::printf("Chain fault: %s\n", reading.fault_text.c_str());
        std::fflush(stdout);
        return detect_chain_fault;
    }
    std::fflush(stdout);
    return detect_read;
}

std::optional<jtag::ChainPadding> target_padding(const CliOptions& options, players::PlayerSet& players,
                                                std::optional<jtag::ChainReading>& reading, int& status) {
    const auto refuse = [&](int code, const std::string& why) -> std::optional<jtag::ChainPadding> {
        std::fflush(stdout);
        std::fprintf(stderr, "tapsmith-cli: %s\n", why.c_str());
        status = code;
        return std::nullopt;
    };
    if (options.run.file_format == run::FileFormat::Xsvf)
        return refuse(detect_usage, "--tap plays SVF text files only");
    const std::size_t k = static_cast<std::size_t>(*options.tap);
    if (const auto own = jtag::find_own_padding(options.run.file_name))
        return refuse(detect_usage, options.run.file_name + " sets its own " + *own + " while chain device " +
                                        std::to_string(k) +
                                        " is chosen: the tool fills HIR, HDR, TIR and TDR itself, so nothing "
                                        "was played; play the file without --tap, or remove them");
    jtag::ChainDescription chain;
    std::string why;
    if (!options.chain.empty()) {
        chain = *jtag::parse_chain_description(options.chain, why);
    } else {
        if (!read_chain(options, players, reading, status)) return std::nullopt;
        if (reading->fault != jtag::ChainFault::none)
            return refuse(detect_chain_fault, "Chain fault: " + reading->fault_text);
        if (reading->ir_ambiguous)
            return refuse(detect_chain_fault, "the detected IR lengths are ambiguous: give them with --chain");
        for (const jtag::DetectedDevice& d : reading->devices) chain.ir_lengths.push_back(d.ir_length);
    }
    if (k >= chain.ir_lengths.size())
        return refuse(detect_usage, "--tap " + std::to_string(k) + " is not a device of the chain " +
                                        jtag::chain_description_text(chain));
    return jtag::chain_padding(chain, k);
}

bool run_preflight(const CliOptions& options, players::PlayerSet& players, std::optional<jtag::ChainReading>& reading,
                   int& status) {
    if (!read_chain(options, players, reading, status)) return false;
    std::string why;
    const auto description = options.chain.empty() ? std::nullopt : jtag::parse_chain_description(options.chain, why);
    std::optional<std::size_t> target;
    if (options.tap) target = static_cast<std::size_t>(*options.tap);
    const auto check = options.run.file_format == run::FileFormat::Svf ? jtag::find_idcode_check(options.run.file_name)
                                                                       : std::nullopt;
    const auto problem = jtag::preflight_problem(*reading, description ? &*description : nullptr, target, check);
    if (!problem) return true;
    std::printf("%s\n", problem->c_str());
    std::fflush(stdout);
    status = detect_chain_fault;
    return false;
}

}  // namespace tapsmith::cli
