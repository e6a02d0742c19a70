// PassPlayer: the pass loop every player shares.
#include "pass/pass_player.hpp"

#include "jtag_io/adapter.hpp"
#include "platform/clock.hpp"
#include "run/sha256.hpp"

namespace tapsmith::run {

PassPlayer::PassPlayer(Host& host, RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock,
                       PassStatistics& statistics)
    : host_(host), control_(control), engine_(adapter, clock, this), adapter_(adapter), pass_statistics_(statistics) {}

void PassPlayer::scan_progress(std::uint64_t done, std::uint64_t total) {
    if (control_.esc_loop_active) return;  // the bar is hidden in an ESC loop
    host_.progress_within_step(static_cast<std::uint32_t>(done * 1000 / total));
}

void PassPlayer::run_pass(PassMode mode) {
    mode_ = mode;
    engine_.set_dry_run(syntax_pass());
    pass_statistics_.error_count = 0;
    pass_statistics_.file_found = false;
    pass_statistics_.aborted = false;
    pass_statistics_.program_sha256.reset();
    control_.abort_requested = false;
    mismatches_.clear();
    adapter_.clear_messages();
    begin_pass();

    PassFrame frame(host_, control_, pass_statistics_);
    const std::string file_name = host_.options().file_name;
    if (!frame.program_file_found(file_name)) {
        end_pass(false);
        return;
    }
    pass_statistics_.file_found = true;
    frame.open(mode);
    engine_.follow_options();
    engine_.start_signal_dump(signal_dump_path(host_.options()));

    try {
        open_program(file_name);
        if (take_digest_) pass_statistics_.program_sha256 = sha256_of_descriptor(program_descriptor());
        bool stop = false;
        while (!at_end() && !stop && !control_.abort_requested) {
            const Step step = play_command(frame);
            if (step == Step::NothingRead) continue;
            stop = step == Step::Stop;
            if (engine_.check_link()) {
                stop = true;
                link_lost();
            }
        }
    } catch (...) {
        // An input/output failure ends the run; leave no file open and nothing on the screen.
        close_program();
        engine_.stop_signal_dump();
        end_pass(true);
        throw;
    }

    close_program();
    if (const std::string note = engine_.stop_signal_dump(); !note.empty()) host_.report_line(note);
    frame.close(position_label(), position(), adapter_.messages());
    end_pass(false);
}

}  // namespace tapsmith::run
