// The XSVF command table, the operand readers and the command handlers.
#include "xsvf_player/commands.hpp"

#include <array>
#include <optional>
#include <string>

#include "xsvf_player/player.hpp"

namespace tapsmith::xsvf {

namespace {

using jtag::AdapterState;
using jtag::TapState;

// The state a scan of the file ends in: XENDIR and XENDDR give 0 or 1.
std::optional<AdapterState> end_state_of(std::uint8_t value, AdapterState pause) {
    if (value == 0) return jtag::adapter_rti;
    if (value == 1) return pause;
    return std::nullopt;
}

// Bytes 0x05 and 0x06 name no command; neither do 0x19 to 0x1B (loop commands of another
// maker) nor anything from 0x1D on.
constexpr std::array<Command, 24> commands = {{
    {0x00, "XCOMPLETE", nullptr},
    {0x01, "XTDOMASK", &Player::do_xtdomask},
    {0x02, "XSIR", &Player::do_xsir},
    {0x03, "XSDR", &Player::do_xsdr},
    {0x04, "XRUNTEST", &Player::do_xruntest},
    {0x07, "XREPEAT", &Player::do_xrepeat},
    {0x08, "XSDRSIZE", &Player::do_xsdrsize},
    {0x09, "XSDRTDO", &Player::do_xsdrtdo},
    {0x0A, "XSETSDRMASKS", &Player::do_xsetsdrmasks},
    {0x0B, "XSDRINC", &Player::do_xsdrinc},
    {0x0C, "XSDRB", &Player::do_xsdrb},
    {0x0D, "XSDRC", &Player::do_xsdrc},
    {0x0E, "XSDRE", &Player::do_xsdre},
    {0x0F, "XSDRTDOB", &Player::do_xsdrtdob},
    {0x10, "XSDRTDOC", &Player::do_xsdrtdoc},
    {0x11, "XSDRTDOE", &Player::do_xsdrtdoe},
    {0x12, "XSTATE", &Player::do_xstate},
    {0x13, "XENDIR", &Player::do_xendir},
    {0x14, "XENDDR", &Player::do_xenddr},
    {0x15, "XSIR2", &Player::do_xsir2},
    {0x16, "XCOMMENT", &Player::do_xcomment},
    {0x17, "XWAIT", &Player::do_xwait},
    {0x18, "XWAITSTATE", &Player::do_xwaitstate},
    {0x1C, "XTRST", &Player::do_xtrst},
}};

}  // namespace

const Command* find_command(std::uint8_t code) {
    for (const Command& c : commands)
        if (c.code == code) return &c;
    return nullptr;
}

// ---- Operands: the reader decodes them; an operand the file does not hold is an error ------

bool Player::read_byte(std::uint8_t& value) {
    if (reader_.read_u8(value)) return true;
    report_error(file_ends);
    return false;
}

bool Player::read_u16(std::uint16_t& value) {
    if (reader_.read_u16(value)) return true;
    report_error(file_ends);
    return false;
}

bool Player::read_u32(std::uint32_t& value) {
    if (reader_.read_u32(value)) return true;
    report_error(file_ends);
    return false;
}

bool Player::read_state(TapState& state) {
    std::uint8_t value = 0;
    if (!read_byte(value)) return false;
    if (value > 15) {
        report_error("State byte above 15");
        return false;
    }
    state = static_cast<TapState>(value);
    return true;
}

bool Player::read_vector(jtag::ZeroedBytes& vector, std::uint32_t bits) {
    switch (reader_.read_vector(vector, bits)) {
    case Reader::VectorRead::Read: return true;
    case Reader::VectorRead::BeyondFile: report_error(beyond_file); return false;
    // dr_vectors_ready grew the data vectors, and XSIR2 stays well within the first capacity;
    // the check keeps that so
    case Reader::VectorRead::NoRoom:
        report_error("not enough memory for a scan of " + std::to_string(bits) + " bits");
        return false;
    case Reader::VectorRead::FileEnds: break;
    }
    report_error(file_ends);
    return false;
}

// ---- The commands -----------------------------------------------------------------------

void Player::do_xtdomask() {
    if (dr_vectors_ready(1)) read_vector(tdo_mask_, dr_size_);
}

void Player::do_xsir() {
    std::uint8_t bits = 0;
    if (read_byte(bits)) shift_ir(bits);
}

void Player::do_xsir2() {
    std::uint16_t bits = 0;
    if (read_u16(bits)) shift_ir(bits);
}

void Player::do_xsdr() {
    if (dr_vectors_ready(1) && read_vector(dr_.tdi, dr_size_)) shift_dr_with_retries();
}

void Player::do_xsdrtdo() {
    if (dr_vectors_ready(2) && read_vector(dr_.tdi, dr_size_) && read_vector(dr_.tdo, dr_size_))
        shift_dr_with_retries();
}

void Player::do_xruntest() { read_u32(runtest_us_); }

void Player::do_xrepeat() { read_byte(repeat_); }

void Player::do_xsdrsize() {
    std::uint32_t bits = 0;
    if (!read_u32(bits)) return;
    if (bits == 0) {
        report_error("XSDRSIZE 0: a data scan needs at least one bit");
        return;
    }
    dr_size_ = bits;
}

void Player::do_xsetsdrmasks() {
    if (dr_vectors_ready(2) && read_vector(address_mask_, dr_size_)) read_vector(data_mask_, dr_size_);
}

void Player::do_xsdrinc() {
    if (!dr_vectors_ready(1) || !read_vector(dr_.tdi, dr_size_) || !shift_dr_with_retries()) return;
    std::uint8_t times = 0;
    if (!read_byte(times)) return;
    const std::uint32_t data_bits = data_field_bits();
    for (std::uint8_t n = 0; n < times; ++n) {
        if (!read_vector(next_data_, data_bits)) return;
        apply_increment();
        if (!shift_dr_with_retries()) return;
    }
}

void Player::do_xsdrb() { block_scan(BlockPiece::Begin, false); }
void Player::do_xsdrc() { block_scan(BlockPiece::Continue, false); }
void Player::do_xsdre() { block_scan(BlockPiece::End, false); }
void Player::do_xsdrtdob() { block_scan(BlockPiece::Begin, true); }
void Player::do_xsdrtdoc() { block_scan(BlockPiece::Continue, true); }
void Player::do_xsdrtdoe() { block_scan(BlockPiece::End, true); }

void Player::block_scan(BlockPiece piece, bool compare) {
    if (!dr_vectors_ready(compare ? 2 : 1) || !read_vector(dr_.tdi, dr_size_)) return;
    if (compare && !read_vector(dr_.tdo, dr_size_)) return;
    dr_.length = dr_size_;
    dr_.mode = compare ? jtag::ScanMode::scan_io_compare : jtag::ScanMode::scan_out_only;
    if (compare) jtag::set_all_cares_mask(dr_);  // XTDOMASK does not apply
    // the header goes ahead of the first piece and the trailer after the last, so the pieces
    // and the padding make one scan
    if (piece == BlockPiece::Begin) {
        engine_.move_to(jtag::adapter_scan_dr);
        if (hdr_.length != 0) engine_.shift_in_place(hdr_);
    }
    if (piece != BlockPiece::End) {
        engine_.shift_in_place(dr_);
    } else if (tdr_.length != 0) {
        engine_.shift_in_place(dr_);
        engine_.continue_scan(tdr_, end_dr_);
    } else {
        engine_.continue_scan(dr_, end_dr_);
    }
    if (compare) check_block_scan();
}

void Player::do_xstate() {
    TapState state{};
    if (read_state(state)) move_to(state);
}

void Player::do_xendir() {
    std::uint8_t value = 0;
    if (!read_byte(value)) return;
    if (const auto state = end_state_of(value, jtag::adapter_pause_ir)) end_ir_ = *state;
    else report_error("End state byte must be 0 or 1");
}

void Player::do_xenddr() {
    std::uint8_t value = 0;
    if (!read_byte(value)) return;
    if (const auto state = end_state_of(value, jtag::adapter_pause_dr)) end_dr_ = *state;
    else report_error("End state byte must be 0 or 1");
}

void Player::do_xcomment() {
    if (!reader_.skip_past_nul()) report_error(file_ends);
}

void Player::do_xwait() {
    TapState wait_state{};
    TapState end_state{};
    std::uint32_t us = 0;
    if (!read_state(wait_state) || !read_state(end_state) || !read_u32(us)) return;
    move_to(wait_state);
    wait(0, us);
    move_to(end_state);
}

void Player::do_xwaitstate() {
    TapState wait_state{};
    TapState end_state{};
    std::uint32_t clocks = 0;
    std::uint32_t us = 0;
    if (!read_state(wait_state) || !read_state(end_state) || !read_u32(clocks) || !read_u32(us)) return;
    move_to(wait_state);
    // the count of pulses is clocked whatever RUNTEST specifies; the time is a wait like any other
    wait(clocks, us);
    move_to(end_state);
}

void Player::do_xtrst() {
    std::uint8_t mode = 0;
    if (!read_byte(mode)) return;
    if (mode > 3) {
        report_error("TRST mode byte above 3");
        return;
    }
    if (trst_absent_) {
        report_error("TRST previously defined as ABSENT");
        return;
    }
    switch (mode) {
    case 0: engine_.trst(1); break;
    case 1: engine_.trst(0); break;
    case 2: report_error("Tristate of TRST not supported"); break;
    default: trst_absent_ = true; break;
    }
}

}  // namespace tapsmith::xsvf
