// Player: the SVF player. Owns PlayerState, reads the program file and carries out its
// statements in the syntax-check and execute passes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "svf_player/host.hpp"
#include "svf_player/runtest.hpp"
#include "svf_player/scan_record.hpp"
#include "svf_player/source_file.hpp"
#include "svf_player/tap_state.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::svf {

inline constexpr std::size_t statement_keyword_count = 19;
inline constexpr std::array<std::string_view, statement_keyword_count> statement_keywords = {
    "ENDDR", "ENDIR", "FREQUENCY", "HDR",  "HIR",      "PIO",         "PIOMAP",
    "RUNTEST", "SDR", "SIR",       "STATE", "TDR",     "TIR",         "TRST",
    "LOOP",  "END_LOOP", "USER_PROMPT", "USER_QUERY", "END",
};
inline constexpr std::uint8_t not_a_keyword = 19;
inline constexpr int max_open_loops = 32;
inline constexpr const char* log_file_name = "scanhand.log";
// Longest token kept; further characters of a longer token are read and dropped, so that a
// file of one endless word costs no memory. No SVF keyword or number comes near it.
inline constexpr std::size_t max_token_length = 4096;

// Upper-casing changes only the 26 letters "a" to "z".
constexpr std::uint8_t to_upper(std::uint8_t ch) {
    return ch >= 'a' && ch <= 'z' ? static_cast<std::uint8_t>(ch - ('a' - 'A')) : ch;
}

// The integer form of a number token: optional sign, then decimal digits in the signed
// 32-bit range or hex digits after "$", "X" or "0X" fitting 32 bits; the 32-bit pattern.
std::optional<std::uint32_t> convert_integer_token(std::string_view token);

// The "Line" prefix of an error line: "Line", the line number right-aligned to column 8,
// two blanks, the statement keyword, blanks up to column 20.
std::string error_line_prefix(std::uint32_t line_number, std::string_view command);

// The log "scanhand.log": lines end with CR LF; failures throw tapsmith::IoError.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    void create(const char* path);  // an existing file is emptied
    void close();
    bool is_open() const { return file_ != nullptr; }
    void write(std::string_view text);
    void write_number(std::uint64_t value);
    void line_end() { write("\r\n"); }

private:
    std::FILE* file_ = nullptr;
};

struct PlayerState {
    explicit PlayerState()
        : hdr_record(header_vector_capacity), hir_record(header_vector_capacity),
          tdr_record(header_vector_capacity), tir_record(header_vector_capacity),
          sdr_record(data_vector_capacity), sir_record(data_vector_capacity) {}

    SourceFile source_file;
    bool source_eof = false;
    bool statement_ended = false;
    // The last token was ended by a line feed (consumed as its terminator): the line it
    // stood on is already over for the readers of a line's rest.
    bool token_ended_by_line_feed = false;
    std::uint32_t line_number = 0;
    std::uint32_t command_count = 0;
    std::uint32_t error_count = 0;
    std::string current_command;
    bool logging_enabled = false;
    LogFile log_file;
    bool syntax_pass = false;
    bool abort_requested = false;
    bool esc_loop_active = false;
    bool looping_window_active = false;
    std::int32_t loop_top = -1;
    std::array<std::int64_t, max_open_loops> loop_positions{};
    std::array<std::int32_t, max_open_loops> loop_counts{};
    ScanRecord hdr_record, hir_record, tdr_record, tir_record, sdr_record, sir_record;
    AdapterState end_dr_state = adapter_rti;
    AdapterState end_ir_state = adapter_rti;
    bool trst_absent = false;
    RuntestParameters runtest_parameters;
};

class Player {
public:
    Player(Host& host, jtag_io::Adapter& adapter, platform::Clock& clock);
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // One pass over options().file_name in the mode of state().syntax_pass.
    void run_pass();
    // The syntax-check pass with its status text.
    void run_syntax_check();
    // The run procedure of the main window for an SVF file: which passes run, progress,
    // status texts. Clears the report first.
    void do_svf_file();

    // The window's handlers: the Abort button, ESC on the main window, ESC on the looping window.
    void request_abort();
    void escape_main() { state_.esc_loop_active = false; }
    void escape_looping() { state_.looping_window_active = false; }

    PlayerState& state() { return state_; }
    const PlayerState& state() const { return state_; }

    // ---- Reader and tokenizer -------------------------------------------------------------
    void read_char(std::uint8_t& ch) { ch = state_.source_file.next(state_.source_eof); }
    void read_char_upper(std::uint8_t& ch) {
        read_char(ch);
        ch = to_upper(ch);
    }
    bool read_token(std::string& token);
    std::uint8_t lookup_keyword(const std::string& token);
    bool read_number(std::uint32_t& value);
    void report_line(std::string_view text) { host_.report_line(text); }
    void report_error(int kind, std::string_view message);

    // ---- Pass loop ------------------------------------------------------------------------
    void reset_player_state();

    // ---- Scan records and fields ----------------------------------------------------------
    bool read_hex_digits();
    // Reads a value into `vector`, one of `record`'s.
    void parse_hex_vector(ScanRecord& record, FixedBytes& vector);
    void scan_field_list(ScanRecord& record);
    void do_header_trailer(ScanRecord& record, std::string_view name);
    void reset_scan_records();

    // ---- Scan execution -------------------------------------------------------------------
    void do_sdr();
    void do_sir();
    bool compare_dr_scan();

    // ---- TAP states -----------------------------------------------------------------------
    void do_enddr();
    void do_endir();
    void do_state();
    void do_trst();

    // ---- RUNTEST and waits ----------------------------------------------------------------
    void do_runtest();
    bool parse_runtest_number(std::string_view token, bool is_time, std::uint32_t& value);
    void run_test_wait(std::uint32_t count);
    void wait_microseconds(std::uint32_t us);

    // ---- Loops and prompts ----------------------------------------------------------------
    void do_loop();
    void do_end_loop();
    void do_user_prompt();
    void do_user_query();
    void skip_to_line_end();
    std::string read_quoted_text();
    // Ends the ESC-loop display: both flags false, looping window closed, progress bar
    // shown, default cursor, window repainted.
    void end_esc_loop_display();
    // Starts the ESC-loop display: status text, hourglass, progress bar hidden, both flags
    // set, looping window shown.
    void begin_esc_loop_display();

private:
    void dispatch(std::uint8_t index);
    // Log helpers; they write only while logging is on.
    void log_text(std::string_view text);
    void log_line(std::string_view text);
    // Reads and discards the rest of the line from `ch` on: while the source is not exhausted
    // and `ch` is no line feed, `ch` takes the next byte (no upper-casing, no line counting).
    void skip_rest_of_line(std::uint8_t& ch);
    // ENDDR and ENDIR: one state token into `end_state`, and the log line.
    void read_end_state(AdapterState& end_state, std::string_view log_label);
    // How many times one SDR scan may be made, from the On Scan Error options.
    std::uint32_t scan_tries();

    Host& host_;
    jtag_io::Adapter& adapter_;
    platform::Clock& clock_;
    PlayerState state_;
    FixedBytes hex_digits_;                 // hex_digits, allocated once
    std::uint32_t hex_digit_count_ = 0;
    bool looping_window_shown_ = false;    // the ESC-loop display is on
    std::string scratch_token_;            // the tokens that report_error kind 2 skips
    std::string number_token_;             // the token read_number converts
    std::string keyword_token_;            // the statement keyword the pass loop reads
    std::string field_token_;              // the field keywords of a scan statement
    std::string operand_token_;            // the operands of ENDDR, ENDIR, STATE, TRST and LOOP
    std::string state_moves_;              // the moves of one STATE statement, for its log line
    std::array<std::string, 10> runtest_slots_;
};

}  // namespace tapsmith::svf
