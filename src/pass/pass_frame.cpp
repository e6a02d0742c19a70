// PassFrame: the opening and closing lines of a pass, command counting, and the run procedure.
#include "pass/pass_frame.hpp"

#include <charconv>
#include <cstring>

#include "platform/files.hpp"

namespace tapsmith::run {

namespace {

// "Verifying Commands: " and the count, built on the stack: nothing is allocated per command.
void show_verifying_status(Host& host, std::uint32_t count) {
    constexpr std::string_view prefix = "Verifying Commands: ";
    char text[prefix.size() + 10];
    std::memcpy(text, prefix.data(), prefix.size());
    const char* const end = std::to_chars(text + prefix.size(), text + sizeof text, count).ptr;
    host.set_status(std::string_view(text, static_cast<std::size_t>(end - text)));
}

}  // namespace

std::string error_line_prefix(std::string_view label, std::uint64_t number, std::string_view command) {
    std::string line(label);
    line += number < 10 ? "   " : number < 100 ? "  " : " ";
    line += std::to_string(number);
    line += "  ";
    line += command;
    if (line.size() < 20) line.append(20 - line.size(), ' ');
    return line;
}

bool PassFrame::program_file_found(const std::string& file_name) {
    if (platform::file_exists(file_name)) return true;
    host_.show_message(MessageKind::Error, "File Not Found");
    return false;
}

void PassFrame::open(PassMode mode) {
    mode_ = mode;
    host_.report_line(mode == PassMode::SyntaxCheck ? "SYNTAX CHECK" : "RUNNING");
    statistics_.command_count = 0;
}

void PassFrame::count_command() {
    const std::uint32_t count = ++statistics_.command_count;
    if (count % 16 == 0) host_.poll_events();
    if (mode_ == PassMode::SyntaxCheck) {
        if (count % 8 == 0) show_verifying_status(host_, count);
    } else if (!control_.esc_loop_active) {
        host_.progress_step();
    }
}

void PassFrame::close(std::string_view position_label, std::uint64_t position,
                      const std::vector<std::string>& adapter_messages) {
    // an aborted pass leaves the bar where it stopped: a full bar means every command was played
    statistics_.aborted = control_.abort_requested;
    if (mode_ == PassMode::Execute && !statistics_.aborted) host_.progress_to_max();
    if (statistics_.aborted) host_.report_line("*** USER ABORTED ***");
    host_.report_line("");
    host_.report_line("Commands: " + std::to_string(statistics_.command_count));
    host_.report_line(std::string(position_label) + std::to_string(position));
    host_.report_line("Errors:   " + std::to_string(statistics_.error_count));
    for (const std::string& message : adapter_messages) host_.report_line(std::string(adapter_line_prefix) + message);
}

void run_syntax_check(Host& host, PassRunner& player) {
    host.set_status("Verifying Syntax ...");
    host.repaint();
    player.run_pass(PassMode::SyntaxCheck);
    host.report_line("");
}

void run_program_file(Host& host, RunControl& control, PassRunner& player) {
    control.abort_requested = false;
    host.set_abort_button_visible(true);
    host.clear_report();
    host.set_status("");
    host.repaint();
    host.progress_set_position(0);

    if (host.options().syntax_check) run_syntax_check(host, player);

    if (!host.options().execute) {
        host.set_status(control.abort_requested               ? aborted_status
                        : player.statistics().error_count > 0 ? "ERRORS found, check REPORT page"
                                                              : "No errors found.");
        host.repaint();
        return;
    }

    bool aborted = control.abort_requested;
    if (aborted) {
        host.set_abort_button_visible(false);
        control.abort_requested = false;
    } else {
        host.set_status("Programming ...       ");
        host.repaint();
        host.progress_set_max(player.statistics().command_count);
        player.run_pass(PassMode::Execute);
        aborted = control.abort_requested;
    }

    // an aborted run never reads "Done": it did not get to the end of the file
    if (aborted) {
        host.set_status(aborted_status);
        host.repaint();
    } else {
        host.set_status("Done      ");
        host.repaint();
        if (player.statistics().error_count > 0) {
            host.set_status("ERRORS found, check REPORT page");
            host.repaint();
        }
    }
    host.set_abort_button_visible(false);
    control.abort_requested = false;
}

}  // namespace tapsmith::run
