// tapsmith-cli: plays an SVF or XSVF file or runs a JAM/STAPL file without a window, for automation
// and production lines.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/console_host.hpp"
#include "cli/console_jam_dialogs.hpp"
#include "cli/detect_command.hpp"
#include "cli/jam_command.hpp"
#include "command_line/cli_options.hpp"
#include "jam/jam_judgement.hpp"
#include "jam/jam_runner.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "platform/stop_signals.hpp"
#include "platform/version.hpp"
#include "players/player_set.hpp"
#include "production/result_record.hpp"
#include "production/station.hpp"
#include "run/exit_status.hpp"
#include "run/sha256.hpp"
#include "run/text_report.hpp"
#include "settings/settings_file.hpp"

namespace {

using enum tapsmith::run::ExitStatus;

volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl-C (or, in a run, request to terminate or hang-up) asks the pass to stop as Abort
// does, so that the record is written; a second one ends the program at once.
extern "C" void on_stop_request(int signal) {
    if (interrupted != 0) tapsmith::platform::end_by_stop_request(signal);
    interrupted = 1;
    static const char by_ctrl_c[] = "\ntapsmith-cli: stopping after this statement (Ctrl-C again to quit now)\n";
    static const char by_signal[] = "\ntapsmith-cli: asked to stop: stopping after this statement\n";
    const bool ctrl_c = signal == SIGINT;
    tapsmith::platform::write_stop_notice(ctrl_c ? by_ctrl_c : by_signal,
                                          (ctrl_c ? sizeof by_ctrl_c : sizeof by_signal) - 1);
}

// The end of every run: the optional text report from the report lines, then the check that
// standard output took the report.
int finish_run(const tapsmith::cli::CliOptions& options, const tapsmith::cli::ConsoleHost& host, int status) {
    using namespace tapsmith;
    if (options.run.text_report) {
        const std::string path = run::text_report_path(options.run.file_name);
        try {
            run::write_text_report(path, host.report());
        } catch (const IoError& e) {
            std::fprintf(stderr, "tapsmith-cli: %s\n", e.what());
            status = exit_usage;
        }
    }
    if (std::ferror(stdout) != 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "tapsmith-cli: cannot write the report to standard output\n");
        status = exit_usage;
    }
    return status;
}

// Hands the USB adapter chosen by --adapter-serial and --usb-path to the driver library, which
// reads the two variables at each connection over its configuration file's serial and usb_path.
void choose_usb_adapter(const tapsmith::cli::CliOptions& options) {
    using tapsmith::platform::set_environment;
    if (!options.adapter_serial.empty()) set_environment("TAPSMITH_ADAPTER_SERIAL", options.adapter_serial);
    if (!options.usb_path.empty()) set_environment("TAPSMITH_ADAPTER_USB_PATH", options.usb_path);
}

// "passed", "errors", "aborted", "usage" or "adapter" for the status of a run that played.
const char* outcome_of(int status, bool aborted) {
    switch (status) {
    case exit_clean: return "passed";
    case exit_errors: return aborted ? "aborted" : "errors";
    case exit_adapter: return "adapter";
    default: return "usage";
    }
}

// A JAM/STAPL file: the window's do_jam_file with the dialogs on the terminal. What the run
// learns goes into `facts` for the record.
int run_jam_file(const tapsmith::cli::CliOptions& options, tapsmith::cli::RunFacts& facts,
                 tapsmith::cli::JamFacts& jam_facts) {
    using namespace tapsmith;
    const auto end = [&](int status, bool aborted) {
        facts.outcome = outcome_of(status, aborted);
        return status;
    };
    std::string refusal;
    const std::optional<std::string> action = cli::given_action(options, refusal);
    if (!refusal.empty()) {
        std::fprintf(stderr, "tapsmith-cli: %s\n", refusal.c_str());
        facts.message = refusal;
        jam_facts.defines = options.defines;
        return end(exit_usage, false);
    }
    if (!options.result_file.empty() || !options.result_log.empty())
        facts.program_sha256 = run::sha256_of_file(options.run.file_name);

    run::RunControl control;
    cli::ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, &interrupted);
    host.attach(&control);
    host.keep_report(options.run.text_report);
    host.set_progress_fd(options.progress_fd);
    cli::ConsoleJamDialogs dialogs(std::cin, stderr, platform::is_terminal(platform::StandardStream::Input));
    jam::JamRunner runner(host, dialogs);
    int status = exit_clean;
    try {
        const jam::JamRunResult result =
            runner.do_jam_file(action, cli::jam_request(options, &control.abort_requested));
        jam_facts = cli::jam_facts(options, result);
        status = cli::jam_exit_status(result);
        if (result.outcome == jam::JamOutcome::FileMissing) {
            facts.message = host.first_message();
            // the window writes no report for a file that is not there
            return end(status, false);
        }
        const bool aborted = jam::judge(result).ending == jam::JamEnding::Aborted;
        std::fflush(stdout);
        status = finish_run(options, host, status);
        if (status != exit_clean && status != exit_errors) {
            facts.message = !result.error_message.empty() ? result.error_message : host.first_message();
        }
        return end(status, aborted && status == exit_errors);
    } catch (const IoError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tapsmith-cli: %s\n", e.what());
        facts.message = e.what();
        // a failed read ends the run before the window's text report step
        return end(exit_usage, false);
    }
}

// An SVF or XSVF file played, from the board serial's check to the end of the last pass; what
// the run learns goes into `facts` for the record.
int play_program_file(const tapsmith::cli::CliOptions& options, tapsmith::cli::RunFacts& facts,
                      std::optional<tapsmith::jtag::ChainReading>& chain_read,
                      tapsmith::cli::MismatchCollector& collector, tapsmith::jtag::ScanReadBack& read_back) {
    using namespace tapsmith;
    // Nothing played: "refused" when turned away, "aborted" by Ctrl-C in the chain's reading, else the status's.
    const auto refuse = [&](int status, bool refused, std::string message, bool aborted = false) {
        facts.outcome = aborted ? "aborted" : refused && status != exit_adapter ? "refused" : outcome_of(status, false);
        facts.message = std::move(message);
        return status;
    };
    if (options.serial) {
        if (const auto why = cli::serial_refusal(*options.serial, options.serial_pattern)) {
            std::fprintf(stderr, "tapsmith-cli: %s\n", why->c_str());
            return refuse(exit_usage, true, *why);
        }
    }
    if (options.run.file_type != run::FileType::Svf) {
        std::fprintf(stderr, "tapsmith-cli: no file type chosen (use --type svf|jam)\n");
        return refuse(exit_usage, false, "no file type chosen");
    }
    if (!platform::file_exists(options.run.file_name)) {
        std::fprintf(stderr, "tapsmith-cli: File Not Found: %s\n", options.run.file_name.c_str());
        return refuse(exit_usage, false, "File Not Found");
    }

    run::RunControl control;
    cli::ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, &interrupted);
    host.attach(&control);
    host.keep_report(options.run.text_report);
    host.set_explain(options.explain);
    host.set_mismatch_collector(&collector);
    host.set_progress_fd(platform::open_child_channel(options.progress_fd));
    players::PlayerSet players(host, control);
    jtag_io::Adapter& adapter = players.adapter();
    svf::Player& svf_player = players.svf();
    xsvf::Player& xsvf_player = players.xsvf();
    if (!read_back.empty()) {
        if (!read_back.find_lines(options.run.file_name)) {
            std::fprintf(stderr, "tapsmith-cli: cannot read %s\n", options.run.file_name.c_str());
            return refuse(exit_usage, false, "cannot read the program file");
        }
        svf_player.set_scan_read_back(&read_back);
    }
    std::optional<jtag::ChainOutcome> chain;
    if (options.tap || !options.chain.empty() || (options.run.execute && options.preflight_on())) {
        cli::ChainRunFacts chain_facts;
        chain = cli::prepare_chain_run(options, adapter, players.clock(), host, control, chain_facts);
        if (chain_facts.reading) chain_read = std::move(chain_facts.reading);
        if (!chain)
            return refuse(chain_facts.status, true,
                          chain_facts.status == exit_adapter ? host.first_message() : chain_facts.refusal,
                          chain_facts.aborted);
        if (chain->padding) {
            svf_player.set_chain_padding(&*chain->padding);
            xsvf_player.set_chain_padding(&*chain->padding);
        }
    }
    // a chain known and played as a whole: a failed scan names the devices whose bits differ
    std::optional<jtag::ChainBits> chain_bits;
    if (chain && chain->known_chain && !chain->padding) {
        chain_bits.emplace(*chain->known_chain);
        svf_player.set_chain_bits(&*chain_bits);
        xsvf_player.set_chain_bits(&*chain_bits);
    }
    run::PassRunner& player = players.player_for(options.run.file_format);

    int status = exit_clean;
    try {
        if (!options.result_file.empty() || !options.result_log.empty()) player.take_program_digest();
        run::run_program_file(host, control, player);
        // the digest of what the last pass read, from the descriptor it read it through
        if (player.statistics().file_found) facts.program_sha256 = player.statistics().program_sha256;
        const bool ran_a_pass = options.run.syntax_check || options.run.execute;
        if (ran_a_pass) {
            facts.commands = player.statistics().command_count;
            facts.errors = player.statistics().error_count;
        }
        if (ran_a_pass && (player.statistics().error_count > 0 || host.aborted())) status = exit_errors;
        // Only the execute pass reaches the adapter. A pass that could not reach it, or lost it,
        // programmed nothing whatever its error count says.
        if (options.run.execute && adapter.message_shown()) status = exit_adapter;
        if (host.file_missing()) status = exit_usage;
        if (&player == &svf_player && svf_player.statistics().full_svf_would_play && !options.quiet) {
            host.clear_progress_line();
            std::fflush(stdout);
            std::fputs(
                "tapsmith-cli: note: this file holds FREQUENCY, RUNTEST by time or scans longer than "
                "2088960 bits, which --full-svf plays\n",
                stderr);
        }
    } catch (const IoError& e) {
        host.clear_progress_line();
        std::fflush(stdout);
        std::fprintf(stderr, "tapsmith-cli: %s\n", e.what());
        status = exit_usage;
        facts.message = e.what();
    }
    std::fflush(stdout);
    status = finish_run(options, host, status);
    facts.outcome = outcome_of(status, host.aborted());
    if (facts.message.empty() && status != exit_clean && status != exit_errors) facts.message = host.first_message();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tapsmith;
    const std::vector<std::string> args = platform::command_line_arguments(argc, argv);

    platform::set_start_signals();
    // The report, the messages and the records leave as the bytes they are, the same on every
    // system.
    platform::set_binary_output();
    platform::catch_stop_requests(on_stop_request, platform::StopRequests::Interrupt);

    std::string settings_file = cli::find_settings_flag(args);
    if (settings_file.empty()) {
        // the settings file of the window, tapsmith.INI beside the executables, serves here too
        const std::string folder = platform::executable_folder();
        settings_file = settings::settings_path_for((folder.empty() ? std::string(".") : folder) + "/tapsmith");
    }

    std::string error;
    const settings::StoredSettings stored = settings::load_settings(settings_file, error);
    if (!error.empty()) std::fprintf(stderr, "tapsmith-cli: %s; the settings are the defaults\n", error.c_str());
    error.clear();
    const auto options = cli::parse_command_line(args, stored.run, error);
    if (!options) {
        std::fprintf(stderr, "tapsmith-cli: %s (see --help)\n", error.c_str());
        return exit_usage;
    }
    if (options->help) {
        std::fputs(cli::usage_text().c_str(), stdout);
        return exit_clean;
    }
    if (options->version) {
        std::printf("tapsmith-cli %s\n", platform::version);
        return exit_clean;
    }
    if (options->detect) {
        choose_usb_adapter(*options);
        return cli::run_detect(*options, &interrupted);
    }
    if (!options->station_file.empty()) return cli::run_station(*options, argv[0]);
    if (options->list_actions) return cli::list_actions(*options);
    choose_usb_adapter(*options);

    cli::RunFacts facts;
    std::optional<jtag::ChainReading> chain_read;
    cli::MismatchCollector collector;
    jtag::ScanReadBack read_back(options->record_scans);
    int status = exit_clean;
    cli::JamFacts jam_facts;
    // the pass (or the JAM/STAPL player) polls the flag: a run stopped from outside ends as Abort
    // does, with its record
    platform::catch_stop_requests(on_stop_request, platform::StopRequests::Any);
    if (options->run.file_type == run::FileType::Jam) {
        status = run_jam_file(*options, facts, jam_facts);
        facts.jam = &jam_facts;
    } else {
        status = play_program_file(*options, facts, chain_read, collector, read_back);
    }
    if (options->result_file.empty() && options->result_log.empty()) return status;
    facts.exit_status = status;
    facts.mismatches = &collector;
    if (chain_read) facts.chain = &*chain_read;
    facts.read_back = &read_back;
    if (!cli::write_result(*options, cli::result_json(*options, facts))) return exit_usage;
    return status;
}
