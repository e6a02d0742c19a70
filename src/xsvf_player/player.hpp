// Player: the XSVF player. Reads the binary program file command by command and carries each
// out in the syntax-check or the execute pass, through the scan engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "chain/chain_bits.hpp"
#include "chain/chain_target.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag/scan_record.hpp"
#include "jtag/tap_state.hpp"
#include "jtag/zeroed_bytes.hpp"
#include "pass/host.hpp"
#include "pass/pass_frame.hpp"
#include "pass/pass_player.hpp"
#include "run/run_control.hpp"
#include "xsvf_player/reader.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::xsvf {

using run::PassMode;
using run::PassStatistics;

// XREPEAT until the file sets it: a failed compare is tried again up to this many times.
inline constexpr std::uint8_t default_repeat = 32;

class Player : public run::PassPlayer {
public:
    // Everything given must outlive the player. The engine is put into a dry run for the
    // syntax-check pass. A pass (run_pass) ends at XCOMPLETE, at the end of the file, after an
    // Abort, after a lost link, or after the command in which an error was reported: a file
    // that cannot be parsed cannot be read on, and a failed compare ends the program as the
    // format's reference player ends it.
    Player(run::Host& host, run::RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock);

    const PassStatistics& statistics() const override { return statistics_; }
    // The most memory that the scan buffers may hold together: by default half of the
    // machine's memory. A data register scan may be of any length (XSDRSIZE is 32 bits) that
    // fits; the buffers grow when a scan's vectors, present in the file, need it.
    void set_memory_limit(std::uint64_t bytes) { memory_limit_ = bytes; }
    // The syntax check and the execute pass as the options say, with the window's status texts.
    void do_xsvf_file();
    // A device of a chain as the file's target: every instruction and data scan (the pieces of
    // XSDRB/C/E as one scan) is shifted between the header and trailer that put the other
    // devices in BYPASS, as for an SVF file. Null: none.
    void set_chain_padding(const jtag::ChainPadding* padding) { chain_padding_ = padding; }
    // A known chain played as a whole: a failed compare names the devices whose bits differ.
    // Every pass starts with its instructions unknown. Null: none.
    void set_chain_bits(jtag::ChainBits* bits) {
        chain_bits_ = bits;
        engine_.set_chain_bits(bits);
    }

    // ---- The commands, one handler each, beside their table in commands.cpp --------------
    void do_xtdomask();
    void do_xsir();
    void do_xsdr();
    void do_xruntest();
    void do_xrepeat();
    void do_xsdrsize();
    void do_xsdrtdo();
    void do_xsetsdrmasks();
    void do_xsdrinc();
    void do_xsdrb();
    void do_xsdrc();
    void do_xsdre();
    void do_xsdrtdob();
    void do_xsdrtdoc();
    void do_xsdrtdoe();
    void do_xstate();
    void do_xendir();
    void do_xenddr();
    void do_xsir2();
    void do_xcomment();
    void do_xwait();
    void do_xwaitstate();
    void do_xtrst();

private:
    // ---- The pass: the player's part of run::PassPlayer's skeleton --------------------------
    void begin_pass() override;
    void open_program(const std::string& file_name) override { reader_.open(file_name); }
    int program_descriptor() const override { return reader_.descriptor(); }
    bool at_end() const override { return reader_.at_end(); }
    Step play_command(run::PassFrame& frame) override;
    void close_program() override { reader_.close(); }
    std::string_view position_label() const override { return "Bytes:    "; }
    std::uint64_t position() const override { return reader_.offset(); }

    void reset_player_state();
    // One error line ("Byte", the command's offset, its name, `message`), counted.
    void report_error(std::string_view message);
    // The mismatch lines of the data scan after `tries` tries, and its record; `first_try` holds
    // the first try's captures when there were more tries than one.
    void report_dr_mismatch(std::uint32_t tries, const jtag::FirstTry* first_try);

    // Operand readers (commands.cpp): the reader's operands, false after an error line when the
    // file ends inside the command.
    bool read_byte(std::uint8_t& value);
    bool read_u16(std::uint16_t& value);
    bool read_u32(std::uint32_t& value);
    // A TAP state byte, 0 to 15.
    bool read_state(jtag::TapState& state);
    // A vector of `bits` bits, stored most significant byte first, into `vector` least
    // significant byte first, the padding above the length in its top byte cleared.
    bool read_vector(jtag::ZeroedBytes& vector, std::uint32_t bits);
    // Before a data command reads `count` vectors of XSDRSIZE bits: false, after an error line,
    // while no XSDRSIZE has been given, when the file does not hold them, or when the buffers
    // cannot grow to hold them within the memory limit. So no file makes the player take more
    // memory than a few times its own size.
    bool dr_vectors_ready(std::uint32_t count);
    std::uint64_t held_bytes() const;

    // XSIR and XSIR2: the instruction scan of `bits` bits, then the XRUNTEST wait.
    void shift_ir(std::uint32_t bits);
    // The data scan of XSDR, XSDRTDO and XSDRINC: compared under XTDOMASK, tried again as
    // XREPEAT says, with the XRUNTEST wait. False (after the mismatch lines) when it failed.
    bool shift_dr_with_retries();
    // XSDRB/XSDRC/XSDRE and, with `compare`, XSDRTDOB/C/E: one piece of a data scan shifted in
    // pieces, begun from the current state into Shift-DR, continued there, or ended in the
    // XENDDR state. The TDO forms compare every bit (XTDOMASK does not apply).
    enum class BlockPiece : std::uint8_t { Begin, Continue, End };
    void block_scan(BlockPiece piece, bool compare);
    // The TDO forms of XSDRB, XSDRC and XSDRE: compared on every bit, never tried again.
    void check_block_scan();
    // The XRUNTEST wait of a scan: to Run-Test/Idle (from `end_state`) and wait `us`.
    void wait_in_idle(jtag::AdapterState end_state, std::uint32_t us);
    // A wait of `clocks` TCK pulses and `us` microseconds: with RUNTEST specifying TCK pulses
    // at least `us` pulses are clocked; whatever time the pulses did not take is waited on the
    // platform clock. Nothing in a dry run.
    void wait(std::uint32_t clocks, std::uint32_t us);
    // Moves to a state of the file's numbering.
    void move_to(jtag::TapState state);
    // XSDRINC: the data values hold as many bits as the data mask selects.
    std::uint32_t data_field_bits() const;
    // XSDRINC's next TDI: the address field counted up by one, the data field from next_data_.
    void apply_increment();

    Reader reader_;
    PassStatistics statistics_;

    // The command being carried out, for its error lines.
    std::uint64_t command_offset_ = 0;
    std::string_view command_name_;
    char unknown_name_[5] = {};  // "0xNN" for a byte that names no command

    // Scan records, allocated once: the data register, the instruction register, and the
    // headers and trailers XSVF does not have, which stay empty unless a chain device is the
    // target.
    jtag::ScanRecord dr_{jtag::data_vector_capacity};
    jtag::ScanRecord ir_{jtag::data_vector_capacity};
    jtag::ScanRecord hir_{jtag::header_vector_capacity};
    jtag::ScanRecord tir_{jtag::header_vector_capacity};
    jtag::ScanRecord hdr_{jtag::header_vector_capacity};
    jtag::ScanRecord tdr_{jtag::header_vector_capacity};
    jtag::ZeroedBytes tdo_mask_{jtag::data_vector_capacity};      // XTDOMASK
    jtag::ZeroedBytes address_mask_{jtag::data_vector_capacity};  // XSETSDRMASKS
    jtag::ZeroedBytes data_mask_{jtag::data_vector_capacity};
    jtag::ZeroedBytes next_data_{jtag::data_vector_capacity};  // one XSDRINC data value

    // The file's settings, reset at the start of every pass.
    std::uint64_t memory_limit_;
    std::uint32_t dr_size_ = 0;
    std::uint32_t runtest_us_ = 0;
    std::uint8_t repeat_ = default_repeat;
    jtag::AdapterState end_ir_ = jtag::adapter_rti;
    jtag::AdapterState end_dr_ = jtag::adapter_rti;
    bool trst_absent_ = false;
    jtag::ChainBits* chain_bits_ = nullptr;
    const jtag::ChainPadding* chain_padding_ = nullptr;
};

}  // namespace tapsmith::xsvf
