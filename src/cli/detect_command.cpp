// tapsmith-cli --detect: connect, read the chain, print the table or the fault; and the chain's
// part of a run before the file is played.
#include "cli/detect_command.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "chain/chain_detect.hpp"
#include "chain/device_list.hpp"
#include "chain/preflight.hpp"
#include "cli/console_host.hpp"
#include "jtag_io/adapter.hpp"
#include "pass/host_poll.hpp"
#include "platform/clock.hpp"
#include "platform/executable_path.hpp"
#include "platform/text_words.hpp"
#include "players/player_set.hpp"
#include "run/exit_status.hpp"
#include "run/run_control.hpp"
#include "svf_player/chain_statements.hpp"

namespace tapsmith::cli {

namespace {
using enum run::ExitStatus;

std::string tck_text_of(const CliOptions& options) {
    const int tck = run::position_of(options.run.tck);
    return tck >= 0 && tck < static_cast<int>(tck_items.size()) ? tck_items[tck] : "this TCK";
}

jtag::DeviceList device_list() {
    std::vector<std::string> problems;
    jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), problems);
    for (const std::string& p : problems)
        std::fprintf(stderr, "tapsmith-cli: devices.conf: %s\n", platform::escape_controls(p).c_str());
    return devices;
}
}  // namespace

int run_detect(const CliOptions& options, const volatile std::sig_atomic_t* interrupted) {
    ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, interrupted);
    run::RunControl control;
    host.attach(&control);
    players::PlayerSet players(host, control);
    const jtag::DeviceList devices = device_list();
    // Ctrl-C between the scans of the reading: the host turns it into an Abort of `control`.
    run::HostPoll poll(host, control);
    jtag::ChainSession session(players.adapter(), players.clock(), devices, tck_text_of(options), &poll);
    const jtag::ChainReading* read = session.reading();
    if (read == nullptr) return exit_adapter;
    const jtag::ChainReading& reading = *read;
    if (reading.aborted) {
        std::fputs("tapsmith-cli: detect aborted: no chain read\n", stderr);
        return exit_errors;
    }

    std::fputs(jtag::format_chain_table(reading).c_str(), stdout);
    if (reading.fault != jtag::ChainFault::none) {
        std::printf("Chain fault: %s\n", reading.fault_text.c_str());
        std::fflush(stdout);
        return exit_errors;
    }
    std::fflush(stdout);
    return exit_clean;
}

std::optional<jtag::ChainOutcome> prepare_chain_run(const CliOptions& options, jtag_io::Adapter& adapter,
                                                    platform::Clock& clock, run::Host& host,
                                                    const run::RunControl& control, ChainRunFacts& facts) {
    // An XSVF file has no header or trailer of its own and no IDCODE check this tool reads.
    const bool svf = options.run.file_format != run::FileFormat::Xsvf;
    jtag::ChainRequest request;
    std::string why;
    if (!options.chain.empty()) request.description = jtag::parse_chain_description(options.chain, why);
    if (options.tap) request.target = static_cast<std::size_t>(*options.tap);
    request.preflight = options.run.execute && options.preflight_on();
    if (svf && request.target) request.cannot_aim = svf::why_not_aimed(options.run.file_name, *request.target);
    if (svf && request.preflight) request.idcode_check = svf::find_idcode_check(options.run.file_name);

    const jtag::DeviceList devices = device_list();
    run::HostPoll poll(host, control);
    jtag::ChainSession session(adapter, clock, devices, tck_text_of(options), &poll);
    jtag::ChainOutcome outcome = jtag::prepare_chain(session, request);
    if (const jtag::ChainReading* read = session.read_so_far()) facts.reading = *read;
    facts.refusal = outcome.text;
    std::fflush(stdout);
    switch (outcome.stop) {
    case jtag::ChainStop::go: return outcome;
    case jtag::ChainStop::adapter: facts.status = exit_adapter; return std::nullopt;
    case jtag::ChainStop::usage: facts.status = exit_usage; break;
    case jtag::ChainStop::chain: facts.status = exit_errors; break;
    case jtag::ChainStop::aborted:
        facts.status = exit_errors;
        facts.aborted = true;
        break;
    }
    // a chain that is not the one expected is the run's report; a refusal is an error message
    if (outcome.preflight_finding) std::printf("%s\n", outcome.text.c_str());
    else std::fprintf(stderr, "tapsmith-cli: %s\n", outcome.text.c_str());
    std::fflush(stdout);
    return std::nullopt;
}

}  // namespace tapsmith::cli
