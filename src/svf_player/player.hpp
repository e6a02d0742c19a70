// Player: the SVF player. Reads the program file statement by statement and carries each out
// in the syntax-check or the execute pass, through the scan engine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chain/chain_bits.hpp"
#include "chain/chain_target.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag/scan_read_back.hpp"
#include "jtag/scan_record.hpp"
#include "jtag/tap_state.hpp"
#include "jtag_io/adapter.hpp"
#include "pass/host.hpp"
#include "pass/pass_frame.hpp"
#include "pass/pass_player.hpp"
#include "run/log_file.hpp"
#include "run/run_control.hpp"
#include "svf_player/reader.hpp"
#include "svf_player/runtest.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::svf {

using jtag::bytes_for_bits;
using jtag::ScanMode;
using jtag::ScanRecord;
using jtag::vector_to_hex;

inline constexpr int max_open_loops = 32;

using run::PassMode;

// What an error does to the rest of its statement.
enum class AfterError {
    ReadOn,         // the statement's handler goes on reading (or the pass loop meets the rest)
    SkipStatement,  // the rest of the statement, up to its ";", is read and dropped
};

// The one error line of a pass that met binary bytes in a token: the file is no SVF text.
inline constexpr std::string_view binary_file_message =
    "the file looks binary, not SVF text (for an XSVF file choose File Format XSVF)";

// The "Line" prefix of an error line: "Line", the line number right-aligned to column 8,
// two blanks, the statement keyword, blanks up to column 20.
std::string error_line_prefix(std::uint32_t line_number, std::string_view command);

// The six scan records: header, data and trailer of instruction and data register scans.
// Each keeps its length and vectors from one statement to the next within a pass.
struct ScanRecords {
    ScanRecords()
        : hdr(jtag::header_vector_capacity), hir(jtag::header_vector_capacity), tdr(jtag::header_vector_capacity),
          tir(jtag::header_vector_capacity), sdr(jtag::data_vector_capacity), sir(jtag::data_vector_capacity) {}
    ScanRecord hdr, hir, tdr, tir, sdr, sir;
};

// The open LOOPs: where each block starts and how many rounds it has left (-1: until ESC).
// A LOOP refused for the depth is counted in `refused`, so that its END_LOOP closes it (its
// block ran once) and not the loop around it.
struct LoopStack {
    std::int32_t top = -1;
    std::array<std::int64_t, max_open_loops> positions{};
    std::array<std::int32_t, max_open_loops> counts{};
    std::uint64_t refused = 0;
    void clear() {
        top = -1;
        refused = 0;
    }
};

// What a pass counted, and what the SVF player tells besides; read by the front ends after the
// run.
struct PassStatistics : run::PassStatistics {
    // With Full SVF off, the pass met FREQUENCY, RUNTEST by time or a scan longer than the
    // records hold: statements that Full SVF plays.
    bool full_svf_would_play = false;
};

// The longest RUNTEST time in Full SVF: what 32 bits of microseconds hold, some 71 minutes.
inline constexpr std::uint64_t max_runtest_us = 4'294'000'000;

// A time in seconds in any decimal form ("0.100000", "1.00E-02", "1E-3", "5") as microseconds,
// rounded up; nothing for a token that is no such number (a sign "-" included).
std::optional<std::uint64_t> seconds_to_microseconds(std::string_view token);

class Player final : public run::PassPlayer {
public:
    // Everything given must outlive the player. The engine is put into a dry run for the
    // syntax-check pass.
    Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock);

    // The syntax-check pass with its status text.
    void run_syntax_check();
    // The run procedure of the main window for an SVF file: which passes run, progress,
    // status texts. Clears the report first.
    void do_svf_file();

    const PassStatistics& statistics() const override { return statistics_; }
    const Reader& reader() const { return reader_; }
    Reader& reader() { return reader_; }
    const ScanRecords& records() const { return records_; }
    jtag::AdapterState end_dr_state() const { return end_dr_state_; }
    jtag::AdapterState end_ir_state() const { return end_ir_state_; }
    const RuntestParameters& runtest_parameters() const { return runtest_; }
    // A device of a chain as the file's target: every pass starts with the header and trailer
    // that put the other devices in BYPASS, and a HIR, HDR, TIR or TDR of the file's own with
    // a length other than 0 is an error. Null: none.
    void set_chain_padding(const jtag::ChainPadding* padding) { chain_padding_ = padding; }
    // A known chain played as a whole: a failed scan names the devices whose bits differ.
    // Every pass starts with its instructions unknown. Null: none.
    void set_chain_bits(jtag::ChainBits* bits) {
        chain_bits_ = bits;
        engine_.set_chain_bits(bits);
    }
    // The scans whose captured bits the front end keeps, by line (found in the file already);
    // null: none. The execute pass's scans over those lines capture their data part, compared
    // or not.
    void set_scan_read_back(jtag::ScanReadBack* read_back) { read_back_ = read_back; }
    // The most memory that the records and the digit buffer may hold together (Full SVF):
    // by default half of the machine's memory.
    void set_memory_limit(std::uint64_t bytes) { memory_limit_ = bytes; }
    std::int32_t loop_top() const { return loops_.top; }
    bool log_open() const { return log_.is_open(); }

    // One error line in the report (and the log), counted. After binary bytes (the reader's
    // met_binary) it is the binary file's line instead, once a pass.
    void report_error(std::string_view message, AfterError after = AfterError::ReadOn);
    // A RUNTEST number: the integer form as it stands, or a decimal float rounded half to
    // even (a time in seconds scaled to milliseconds first). False when it is refused.
    bool parse_runtest_number(std::string_view token, bool is_time, std::uint32_t& value);
    // The wait of a run count: pulses, or microseconds on the platform clock, as RUNTEST
    // specifies in the options.
    void run_test_wait(std::uint32_t count);

    // ---- The statements, one handler each (the table in statements.cpp names them) --------
    void do_enddr();
    void do_endir();
    void do_frequency();
    void do_hdr() { do_header_trailer(records_.hdr, "HDR"); }
    void do_hir() { do_header_trailer(records_.hir, "HIR"); }
    void do_pio();
    void do_piomap();
    void do_runtest();
    void do_sdr();
    void do_sir();
    void do_state();
    void do_tdr() { do_header_trailer(records_.tdr, "TDR"); }
    void do_tir() { do_header_trailer(records_.tir, "TIR"); }
    void do_trst();
    void do_loop();
    void do_end_loop();
    void do_user_prompt();
    void do_user_query();

private:
    // ---- The pass (pass_loop.cpp): the player's part of run::PassPlayer's skeleton ---------
    void begin_pass() override;
    void open_program(const std::string& file_name) override;
    int program_descriptor() const override { return reader_.descriptor(); }
    bool at_end() const override { return reader_.at_end(); }
    Step play_command(run::PassFrame& frame) override;
    void link_lost() override;
    void close_program() override;
    std::string_view position_label() const override { return "Lines:    "; }
    std::uint64_t position() const override { return reader_.line_number(); }
    void end_pass(bool failed) override;
    // The counted error line of report_error, without its skip.
    void report_error_line(std::string_view message);
    // The binary file's error line, the first time in the pass.
    void report_binary_file();
    // ---- Full SVF (full_svf.cpp) ----------------------------------------------------------
    void do_frequency_full();
    void do_runtest_full();
    // The RUNTEST statement's tokens into runtest_slots_, blanks passed over: how many, or
    // nothing when there are more than the slots.
    std::optional<std::size_t> read_runtest_slots_full();
    // The intensive log's line of a RUNTEST in Full SVF.
    void log_runtest_full();
    // The run state, max(run count, the min time's pulses) pulses and the rest of the min
    // time, the end state: a RUNTEST by time, and the pause between tries of an SDR.
    void run_in_run_state();
    // Back to the Options page's TCK.
    void restore_option_tck();
    // The Options page's TCK in hertz, the fastest entry when none is chosen.
    std::uint32_t option_tck_hz() const;
    // Grows `record` (and the digit buffer) for `length` bits when the memory limit allows;
    // otherwise one error line, and the statement is skipped.
    bool make_room(ScanRecord& record, std::uint32_t length);
    std::uint64_t held_bytes() const;
    void reset_player_state();
    void reset_scan_records();
    // Reads a value into `vector`, one of `record`'s.
    void parse_hex_vector(ScanRecord& record, jtag::ZeroedBytes& vector);
    void scan_field_list(ScanRecord& record);
    void do_header_trailer(ScanRecord& record, std::string_view name);
    void apply_chain_padding();
    // Reads the length and fields of an SDR or SIR into its record; false when nothing may be
    // scanned.
    bool read_scan_statement(ScanRecord& record);
    // True when the scan of the statement in progress is one the front end reads back.
    bool reading_back() const;
    // After that scan: its data part's captured bits to the read-back.
    void keep_read_back(bool instruction, const ScanRecord& data);
    // How many times one SDR scan may be made, from the On Scan Error options.
    std::uint32_t scan_tries();
    // ENDDR and ENDIR: one state token into `end_state`, and the log line.
    void read_end_state(jtag::AdapterState& end_state, std::string_view log_label);
    // Ends the ESC-loop display: both flags false, looping window closed, progress bar
    // shown, default cursor, window repainted.
    void end_esc_loop_display();
    // Starts the ESC-loop display: status text, hourglass, progress bar hidden, both flags
    // set, looping window shown.
    void begin_esc_loop_display();
    // Log helpers; they write only while logging is on.
    void log_text(std::string_view text);
    void log_line(std::string_view text);

    Reader reader_;
    ScanRecords records_;
    LoopStack loops_;
    PassStatistics statistics_;
    std::string current_command_;           // the keyword of the statement being carried out
    std::int64_t statement_start_ = 0;      // the offset of its keyword in the file
    bool keyword_ended_statement_ = false;  // a ";" ended the keyword ("FREQUENCY;")
    bool binary_reported_ = false;          // the pass told that the file is binary
    bool logging_enabled_ = false;
    run::LogFile log_;
    jtag::AdapterState end_dr_state_ = jtag::adapter_rti;
    jtag::AdapterState end_ir_state_ = jtag::adapter_rti;
    bool trst_absent_ = false;
    RuntestParameters runtest_;
    bool looping_window_shown_ = false;  // the ESC-loop display is on
    bool full_svf_ = false;              // Full SVF, read at the start of each pass
    std::uint64_t memory_limit_;
    std::uint32_t tck_hz_ = 0;     // the TCK in force (Full SVF)
    bool tck_changed_ = false;     // a FREQUENCY changed TCK on the connection
    std::string frequency_token_;  // the value and unit of a FREQUENCY
    std::string unit_token_;
    std::string keyword_token_;  // the statement keyword the pass loop reads
    std::string field_token_;    // the field keywords of a scan statement
    std::string operand_token_;  // the operands of ENDDR, ENDIR, STATE, TRST and LOOP
    std::string state_moves_;    // the moves of one STATE statement, for its log line
    std::array<std::string, 10> runtest_slots_;
    const jtag::ChainPadding* chain_padding_ = nullptr;
    jtag::ChainBits* chain_bits_ = nullptr;
    jtag::ScanReadBack* read_back_ = nullptr;
};

}  // namespace tapsmith::svf
