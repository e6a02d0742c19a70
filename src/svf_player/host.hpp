// Host: everything the player core needs from the window (or the command line, or a test).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tapsmith::svf {

// The options of the Options and Program pages, read by the core at the moment of use.
// Positions are those of the window's radio groups and lists; -1 means nothing chosen.
struct RunOptions {
    std::string file_name;          // svf_filename_edit
    int file_type = 0;              // file_type_radio: 0 SVF, 1 JAM
    bool text_report = false;       // create_txt_report_check
    int file_format = 0;            // options_svf_fileformat_radio (kept, never read)
    bool logging = false;           // options_svf_logging_check
    bool syntax_check = true;       // options_svf_syntax_check
    bool execute = true;            // options_svf_execute_check
    int on_scan_error = 1;          // options_sdr_error_radio: 0 Stop, 1 Retry x times
    std::string retry_text = "10";  // options_sdr_retry, as typed
    bool show_retries = false;      // options_svf_show_retry_check
    int runtest_unit = 1;           // xsvf_runtest_radio: 0 microseconds, 1 TCK pulses
    int device = 0;                 // device_dropdown: 0 Corvex, 1 Corvex2
    int port = 0;                   // port_dropdown: 0 "USB 0" .. 15 "USB 15"
    int tck = 0;                    // tck_dropdown: 0 "6 Mhz." .. 7 "1 Khz."
    bool trst_warning = false;      // option_tap_trst_error_radio (hidden, never checked)
    int page = 0;                   // pages: 0 Program, 1 Report, 2 Options
};

enum class MessageKind { Plain, Info, Warning, Error };

// Implemented by the Qt main window, by tapsmith-cli and by the tests' recording host.
// Every member is called on the one thread that runs the pass; none of them may call back
// into the player except through the flag setters of Player (abort and ESC).
class Host {
public:
    virtual ~Host() = default;

    // One new line at the end of the report; an empty text is an empty line.
    virtual void report_line(std::string_view text) = 0;
    // Removes every line of the report (start of an SVF run).
    virtual void clear_report() = 0;

    // The status bar's simple text; `repaint` asks for it to be drawn at once.
    virtual void set_status(std::string_view text) = 0;

    // Progress bar: minimum is always 0.
    virtual void progress_set_max(std::uint32_t max) = 0;
    virtual void progress_set_position(std::uint32_t position) = 0;
    virtual void progress_to_max() = 0;
    virtual void progress_step() = 0;
    virtual void progress_set_visible(bool visible) = 0;

    // A modal box captioned with the application title (or `caption` where given); returns
    // when the operator has closed it.
    virtual void show_message(MessageKind kind, std::string_view text) = 0;
    // A modal Yes/No question with a question icon; true for Yes.
    virtual bool ask_yes_no(std::string_view caption, std::string_view text) = 0;

    // The hourglass (true) or the default cursor (false).
    virtual void set_busy_cursor(bool busy) = 0;
    // The looping window of an ESC loop: shown without being modal, then closed.
    virtual void show_looping_window() = 0;
    virtual void close_looping_window() = 0;
    // Redraw the main window now.
    virtual void repaint() = 0;
    // The Abort button, shown while an SVF run is in progress.
    virtual void set_abort_button_visible(bool visible) = 0;

    // Let the window process its pending messages; this is where Abort and ESC reach a pass.
    virtual void poll_events() = 0;

    // The options as they stand now.
    virtual const RunOptions& options() const = 0;
};

}  // namespace tapsmith::svf
