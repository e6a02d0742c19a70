// tapsmith-cli: plays an SVF or XSVF file or runs a JAM/STAPL file without a window, for automation
// and production lines.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/cli_options.hpp"
#include "cli/console_host.hpp"
#include "cli/console_jam_dialogs.hpp"
#include "cli/detect_command.hpp"
#include "jam/jam_runner.hpp"
#include "players/player_set.hpp"
#include "settings/settings_file.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "platform/version.hpp"
#include "run/text_report.hpp"

namespace {

enum ExitStatus { exit_clean = 0, exit_errors = 1, exit_usage = 2, exit_adapter = 3 };

volatile std::sig_atomic_t interrupted = 0;

// The first Ctrl-C asks the pass to stop as Abort does; a second one ends the program.
extern "C" void on_interrupt(int) {
    if (interrupted != 0) {
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    interrupted = 1;
    static const char note[] = "\ntapsmith-cli: stopping after this statement (Ctrl-C again to quit now)\n";
    const ssize_t ignored = ::write(STDERR_FILENO, note, sizeof note - 1);
    (void)ignored;
}

// The end of every run: the optional text report from the report lines, then the check that
// standard output took the report.
int finish_run(const tapsmith::cli::CliOptions& options, const tapsmith::cli::ConsoleHost& host,
               int status) {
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

// A JAM/STAPL file: the window's do_jam_file with the dialogs on the terminal.
int run_jam_file(const tapsmith::cli::CliOptions& options) {
    using namespace tapsmith;
    using jam::JamOutcome;
    cli::ConsoleHost host(options.run, options.answer, options.quiet, options.verbose, nullptr);
    host.keep_report(options.run.text_report);
    cli::ConsoleJamDialogs dialogs(std::cin, stderr, ::isatty(STDIN_FILENO) != 0);
    jam::JamRunner runner(host, dialogs);
    int status = exit_clean;
    try {
        const jam::JamRunResult result = runner.do_jam_file(options.action);
        switch (result.outcome) {
        case JamOutcome::FileMissing:
            // the window writes no report for a file that is not there
            return exit_usage;
        case JamOutcome::Aborted:
            status = exit_errors;
            break;
        case JamOutcome::Ran:
            status = result.err_line_count > 0 ? exit_errors : exit_clean;
            break;
        case JamOutcome::Refused:
        case JamOutcome::PlayerNotLoaded:
        case JamOutcome::EntryPointMissing:
        case JamOutcome::OutputUnreadable:
            status = exit_usage;
            break;
        }
    } catch (const IoError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tapsmith-cli: %s\n", e.what());
        // a failed read ends the run before the window's text report step
        return exit_usage;
    }
    std::fflush(stdout);
    return finish_run(options, host, status);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tapsmith;
    const std::vector<std::string> args(argv + 1, argv + argc);

    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    std::string settings_file = cli::find_settings_flag(args);
    if (settings_file.empty()) {
        // the settings file of the window, tapsmith.INI beside the executables, serves here too
        const std::string folder = platform::executable_folder();
        settings_file = settings::settings_path_for((folder.empty() ? std::string(".") : folder) + "/tapsmith");
    }

    std::string error;
    const auto options = cli::parse_command_line(args, settings::load_settings(settings_file).run, error);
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
    if (options->detect) return cli::run_detect(*options);
    if (options->run.file_type == run::FileType::Jam) return run_jam_file(*options);
    if (options->run.file_type != run::FileType::Svf) {
        std::fprintf(stderr, "tapsmith-cli: no file type chosen (use --type svf|jam)\n");
        return exit_usage;
    }
    if (!platform::file_exists(options->run.file_name)) {
        std::fprintf(stderr, "tapsmith-cli: File Not Found: %s\n", options->run.file_name.c_str());
        return exit_usage;
    }

    run::RunControl control;
    cli::ConsoleHost host(options->run, options->answer, options->quiet, options->verbose, &interrupted);
    host.attach(&control);
    host.keep_report(options->run.text_report);
    host.set_explain(options->explain);
    players::PlayerSet players(host, control);
    jtag_io::Adapter& adapter = players.adapter();
    svf::Player& svf_player = players.svf();
    xsvf::Player& xsvf_player = players.xsvf();
    std::optional<jtag::ChainOutcome> chain;
    if (options->tap || !options->chain.empty() || (options->run.execute && options->preflight_on())) {
        int refused = exit_clean;
        chain = cli::prepare_chain_run(*options, adapter, players.clock(), refused);
        if (!chain) return refused;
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
    run::PassRunner& player = players.player_for(options->run.file_format);

    int status = exit_clean;
    try {
        run::run_program_file(host, control, player);
        const bool ran_a_pass = options->run.syntax_check || options->run.execute;
        if (ran_a_pass && (player.statistics().error_count > 0 || host.aborted())) status = exit_errors;
        // Only the execute pass reaches the adapter. A pass that could not reach it, or lost it,
        // programmed nothing whatever its error count says.
        if (options->run.execute && adapter.message_shown()) status = exit_adapter;
        if (host.file_missing()) status = exit_usage;
        if (&player == &svf_player && svf_player.statistics().full_svf_would_play && !options->quiet) {
            host.clear_progress_line();
            std::fflush(stdout);
            std::fputs("tapsmith-cli: note: this file holds FREQUENCY, RUNTEST by time or scans longer than "
                       "2088960 bits, which --full-svf plays\n",
                       stderr);
        }
    } catch (const IoError& e) {
        host.clear_progress_line();
        std::fflush(stdout);
        std::fprintf(stderr, "tapsmith-cli: %s\n", e.what());
        status = exit_usage;
    }
    std::fflush(stdout);
    return finish_run(*options, host, status);
}
