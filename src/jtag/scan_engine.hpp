// ScanEngine: scans of a header, data and trailer through the adapter, the comparison of what
// came back under the mask, tries with a pause between them, idle pulses and precise waits.
// It knows no file format: players read their statements into ScanRecords, call the engine,
// and word their own report lines at their own location.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jtag/scan_record.hpp"
#include "jtag/tap_state.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::jtag {

class BitOwners;

// The register a scan shifts; the values are the driver's scan kinds.
enum class ScanRegister : std::uint8_t {
    Instruction = jtag_vocabulary::code_of(jtag_vocabulary::ScanKind::Instruction),
    Data = jtag_vocabulary::code_of(jtag_vocabulary::ScanKind::Data),
};

// The three parts of one scan in the order they are shifted: the header first. A part of
// length 0 takes no part.
struct ScanParts {
    ScanRecord& header;
    ScanRecord& data;
    ScanRecord& trailer;
};

// TCK pulses are handed to the adapter in pieces of at most this many.
inline constexpr std::uint32_t pulse_piece_size = 1501;

// How a pulse count is clocked out: `full` pieces of 1501 pulses while more than 1501 remain,
// then one last piece of `last` pulses (1 to 1501; 0 for a count of 0, which still makes
// one call).
struct PulsePieces {
    std::uint32_t full = 0;
    std::uint16_t last = 0;
};
PulsePieces pulse_pieces(std::uint32_t count);
// The same for pieces of `piece` pulses (1 to 65535).
PulsePieces pulse_pieces(std::uint32_t count, std::uint32_t piece);

inline bool is_compared(const ScanRecord& record) { return record.mode == ScanMode::scan_io_compare; }

// True when the captured bits equal the expected ones wherever the mask is set. Whole bytes
// are compared, so bits above the length in the top byte count where the mask has them set.
bool part_matches(const ScanRecord& record);

// True when `bits` differ from the record's captured bits somewhere under its mask, compared
// as part_matches compares; no further than `bits` reach.
bool differs_from_captured(const ScanRecord& record, std::span<const std::uint8_t> bits);

// What the compared parts of a scan captured on its first try, kept by scan_with_tries when
// another try follows a failed first one: the bits a device gave before the tries read on (a
// register that steps on at every read shows the first word it held, not the tenth).
struct FirstTry {
    // Header, data and trailer, as in ScanParts: bytes_for_bits(length) bytes of each compared
    // part, none of a part not compared. The engine reuses them from scan to scan: they grow
    // to the longest part kept and are never allocated per scan.
    std::array<std::vector<std::uint8_t>, 3> captured;
};

// The report line of an execute pass whose signal dump was not written starts so and goes on
// with the reason; the pass goes on without the dump, and the note counts as no error.
inline constexpr std::string_view no_signal_dump_prefix = "Note: no signal dump written: ";
// The note for a driver library that cannot write a dump.
inline constexpr std::string_view no_signal_dump_note =
    "Note: no signal dump written: the driver library has no jtag_set_vcd";

// How a long wait lets the front end breathe and learns of an Abort. The player that owns the
// engine implements it; the engine knows no front end.
class EventPoll {
public:
    virtual ~EventPoll() = default;
    // The front end processes its pending events: the window repaints, Abort and Ctrl-C are seen.
    virtual void poll_events() = 0;
    // True once the operator has asked the pass to stop.
    virtual bool abort_requested() const = 0;
    // `done` of a long scan's `total` bits have been handed to the adapter: called only for
    // scans above progress_scan_bits, every progress_piece_interval pieces. Must not call the
    // engine. Optional: a front end that shows none leaves it as it is.
    virtual void scan_progress(std::uint64_t done, std::uint64_t total) {
        static_cast<void>(done);
        static_cast<void>(total);
    }
};

// A scan above this many bits tells its progress every progress_piece_interval pieces.
inline constexpr std::uint64_t progress_piece_interval = 16;
inline constexpr std::uint64_t progress_scan_bits = progress_piece_interval * jtag_vocabulary::scan_piece_bits;

// Waits and TCK pulse trains longer than this let the front end process its events at least
// this often (pulse trains between the pieces handed to the adapter), and end early on Abort.
inline constexpr std::uint32_t poll_interval_us = 50'000;

// A wait of a time is clocked as TCK pulses in its state, when the adapter's TCK ceiling is
// known, only up to this long: a longer wait gains nothing worth its pulses from streaming, and
// on the platform clock it lets the front end process its events every poll_interval_us.
inline constexpr std::uint32_t clocked_wait_limit_us = poll_interval_us;
// The pulses of a clocked wait go to the adapter in pieces of this many (whole eights, which
// the adapters clock a byte at a time).
inline constexpr std::uint32_t clocked_wait_piece_size = jtag_vocabulary::scan_piece_bits;

// How a wait of at least `cycles` TCK pulses and at least `us` microseconds in one state is made.
struct WaitPlan {
    std::uint32_t pulses = 0;    // TCK pulses clocked first
    std::uint32_t clock_us = 0;  // then waited on the platform clock for what the pulses did not take
    bool clocked = false;        // the time is in the pulses: nothing is waited on the clock
};
// The wait on an adapter whose TCK never exceeds `ceiling_hz` (0: not known). With a ceiling and
// a time of 1 to clocked_wait_limit_us microseconds the time is clocked: max(cycles,
// ceil(us * ceiling_hz / 10^6)) pulses, since N pulses at a TCK of at most the ceiling take at
// least N / ceiling_hz seconds. Otherwise `cycles` pulses, then `us` on the clock.
WaitPlan plan_wait(std::uint32_t cycles, std::uint32_t us, std::uint32_t ceiling_hz);

// The players' one way to the hardware: every scan, move, pulse, wait, TRST and TCK change goes
// through the engine, which cuts long scans into the pieces the driver library takes, tells the
// progress of long scans, keeps the syntax-check pass away from the adapter and checks the link.
// The adapter below it is the connection to the driver library and nothing more.
//
// Lives as long as the player that uses it; between calls it holds the dry-run switch and
// whether the link was lost during the last scan that captured.
class ScanEngine {
public:
    // All must outlive the engine. Without `poll` no wait lets the front end breathe, none ends
    // early and no progress is told.
    ScanEngine(jtag_io::Adapter& adapter, platform::Clock& clock, EventPoll* poll = nullptr)
        : adapter_(adapter), clock_(clock), poll_(poll) {}

    // While on (the syntax-check pass), nothing reaches the adapter and no connection is made;
    // only the waits are kept, as the file's own.
    void set_dry_run(bool on) { dry_run_ = on; }
    bool dry_run() const { return dry_run_; }

    // The known chain whose loaded instructions the engine keeps current: every instruction
    // scan and every reset of the TAPs is told to it. Null (the default): none. It must
    // outlive its use here.
    void set_chain_bits(BitOwners* bits) { chain_bits_ = bits; }

    // True while a driver library is connected.
    bool connected() const;
    // The check after every statement of an execute pass: true when the link is lost, the
    // connection then dropped and the operator told (the library's reason first). Connects
    // when not connected; false in a dry run. A library that holds work (jtag_flush) answers for
    // what it has sent: a link lost in held work is told after the statement whose transfer
    // (a capture, a wait, a full buffer) found it, and at the latest at the end of the pass.
    bool check_link();
    // The work the driver library holds goes to the wire and is done there on return: before
    // the operator is asked or shown something, and wherever the pass waits on the work. Never
    // connects; nothing in a dry run or with a library that holds nothing.
    void flush();

    // TRST: 1 active, 0 released. Nothing in a dry run.
    void trst(std::uint8_t level);
    // The TCK in hertz through jtag_set_frequency: false, having done nothing, when the
    // library lacks it (or in a dry run).
    bool set_frequency(std::uint32_t hz);
    // The TCK by speed code (1 "6 Mhz." to 8 "1 Khz.") through jtag_speed. Nothing in a dry run.
    void set_speed(std::uint16_t speed_code);
    // What limit_tck made of the TCK: its rate in hertz, and whether even the slowest entry of
    // the TCK list is faster than was asked (a library without jtag_set_frequency).
    struct TckLimit {
        std::uint32_t hz = 0;
        bool below_slowest = false;
    };
    // A TCK of at most `hz`: through jtag_set_frequency when the library has it, else the
    // fastest entry of the TCK list not above `hz` through jtag_speed, the slowest entry when
    // every one is faster. 0 Hz is below every entry. In a dry run nothing reaches the adapter
    // and the entry of the list is what is told.
    TckLimit limit_tck(std::uint32_t hz);

    // The start of a pass or of a reading of the chain, before anything reaches the adapter: a
    // connection made for other options than the current ones is released, so that this one
    // connects anew with them (jtag_io::Adapter::follow_options). Nothing in a dry run.
    void follow_options();
    // The start of a pass: the signal dump to `path` (empty: none) goes to the adapter. Nothing
    // in a dry run.
    void start_signal_dump(const std::string& path);
    // The end of a pass, also one that an input/output failure ends: the work the library
    // holds goes to the wire and the link is checked (a link lost on the way is told once, as
    // check_link tells it), then the dump is closed. The note for the report when it was asked
    // for and not written (the driver library cannot write one, or could not create the file);
    // empty otherwise.
    std::string stop_signal_dump();

    // While on, scans capture their data part also when it is not compared, for a player that
    // reads the scan back; nothing is compared that was not.
    void set_read_back(bool on) { read_back_ = on; }

    // One scan of the three parts, ending in `end_state`. A scan without header and trailer
    // below the direct limit is one adapter call; every other scan is composite. Compared
    // parts capture into their `captured` vectors, the bits above their length in the top byte
    // cleared first.
    void scan(ScanRegister which, const ScanParts& parts, AdapterState end_state);

    // True when the adapter lost its link during the last scan that captured: its compared
    // parts hold bits that were never read, so nothing is compared, tried again or reported as
    // a mismatch; the player's check after the statement ends the pass.
    bool link_lost() const { return link_lost_; }

    // True when a compared part's captured bits differ from the expected ones; never in a dry
    // run, where nothing was captured, nor after a lost link.
    bool part_failed(const ScanRecord& record) const {
        return !dry_run() && !link_lost_ && is_compared(record) && !part_matches(record);
    }
    bool parts_match(const ScanParts& parts) const {
        return !part_failed(parts.header) && !part_failed(parts.data) && !part_failed(parts.trailer);
    }

    struct TriesOutcome {
        bool passed = false;
        std::uint32_t tries_made = 0;
        bool aborted = false;    // an Abort during a pause ended the series: it has not passed
        bool link_lost = false;  // the last try lost the link: not passed, and nothing to report
        // The first try's captures when more than one try was made (the engine's, valid until
        // its next series of tries); null after a single try, whose captures are the last.
        const FirstTry* first_try = nullptr;
    };
    // Makes the scan up to `tries` times (at least once) until every compared part matches;
    // `pause()` runs between a failed try and the next one, never after the last. After each
    // pause the front end processes its events, and an Abort ends the series there. A try that
    // loses the link is the last.
    template <typename Pause>
    TriesOutcome scan_with_tries(ScanRegister which, const ScanParts& parts, AdapterState end_state,
                                 std::uint32_t tries, Pause&& pause) {
        return scan_with_tries(which, parts, end_state, end_state, tries, pause);
    }
    // As above, but a try that another may still follow ends in `retry_state`, where `pause()`
    // takes the TAP over; only the last possible try ends in `end_state`. A scan that passed
    // before its last possible try leaves the TAP in `retry_state`, for the caller to move on.
    template <typename Pause>
    TriesOutcome scan_with_tries(ScanRegister which, const ScanParts& parts, AdapterState end_state,
                                 AdapterState retry_state, std::uint32_t tries, Pause&& pause) {
        TriesOutcome outcome;
        do {
            const bool last_possible = outcome.tries_made + 1 >= tries;
            scan(which, parts, last_possible ? end_state : retry_state);
            ++outcome.tries_made;
            if (link_lost_) {
                outcome.link_lost = true;
                break;
            }
            outcome.passed = parts_match(parts);
            if (!outcome.passed && outcome.tries_made < tries) {
                if (outcome.tries_made == 1) keep_first_try(parts);
                pause();
                outcome.aborted = aborted_after_poll();
            }
        } while (!outcome.passed && !outcome.aborted && outcome.tries_made < tries);
        if (outcome.tries_made > 1) outcome.first_try = &first_try_;
        return outcome;
    }

    // Shifts the data part in the shift state the TAP stands in and stays there: no bit leaves
    // the state, so nothing is updated. A compared part captures.
    void shift_in_place(ScanRecord& data);
    // Shifts the data part in the shift state the TAP stands in, its last bit leaving the
    // state, then moves to `end_state`. A compared part captures.
    void continue_scan(ScanRecord& data, AdapterState end_state);
    // One clock in the shift state the TAP stands in, leaving it (TDI 0, nothing captured, one
    // more bit shifted into the register), then a move to `end_state`.
    void clock_out_of_shift(AdapterState end_state);

    // Moves the TAP to a driver state.
    void move_to(AdapterState state);

    // Between the steps of a longer piece of work that is no pass (a reading of the chain):
    // the front end processes its events; true when Abort has been pressed, the work held then
    // sent on. False without a front end.
    bool stop_requested() { return aborted_after_poll(); }

    // One scan of header, data and trailer (select 0 IR, 1 DR, 2 the shift state the TAP stands
    // in): a move to the shift state, every part but the last by scan_only, each part in pieces
    // of at most scan_piece_bits, the last piece of the last part with kind 2 and the end
    // state. A null send is no data, a null capture no capture. Nothing in a dry run.
    void adapter_scan(std::uint8_t select, std::uint32_t header_count, const std::uint8_t* header_send,
                      std::uint8_t* header_capture, std::uint32_t data_count, const std::uint8_t* data_send,
                      std::uint8_t* data_capture, std::uint32_t trailer_count, const std::uint8_t* trailer_send,
                      std::uint8_t* trailer_capture, std::uint8_t end_state);

    // The pulses and waits below do nothing once Abort was pressed, and a long one ends early
    // when it is pressed meanwhile; the pass then ends after its statement.

    // `count` TCK pulses in the current state, in pieces of pulse_piece_size. When a train has
    // lasted poll_interval_us on the platform clock the front end processes its events before
    // the next piece (after every piece when there is no counter). Nothing in a dry run.
    void idle_pulses(std::uint32_t count);
    // Waits `us` microseconds on the platform clock, once the work before it is done on the
    // wire (flush): sleeps all but the last 2 to 3 milliseconds, then polls the counter. A sleep above poll_interval_us
    // is taken in pieces, the front end processing its events after each; the time that takes counts as waited. Also in
    // a dry run: a wait is the file's own.
    void wait_microseconds(std::uint32_t us);
    // `pulses` TCK pulses in the current state, then, when less than `min_us` microseconds have
    // passed on the platform clock since they began, waits the rest: a device gets its TCK
    // edges and never less time than asked, however slow the adapter is. With a library that
    // held work before the pulses, when they began is not known here: the whole time is waited
    // after they are done. Nothing is clocked or waited in a dry run.
    void clock_for_at_least(std::uint64_t pulses, std::uint64_t min_us);
    // A wait in the current state of at least `cycles` TCK pulses and at least `us`
    // microseconds, as plan_wait makes it for the TCK ceiling the driver library tells (asked
    // only for a wait with a time, outside a dry run): a clocked wait is its pulses in pieces of
    // clocked_wait_piece_size, held in the library with the work around them like any pulses;
    // otherwise clock_for_at_least, or wait_microseconds when there are no pulses (so that a
    // dry run keeps the time of a wait without pulses, as the file's own).
    void wait_in_state(std::uint32_t cycles, std::uint32_t us);

private:
    bool abort_requested() const { return poll_ != nullptr && poll_->abort_requested(); }
    // Lets the front end process its events; true when Abort has been pressed, the work held
    // then sent on, since the pass ends.
    bool aborted_after_poll() {
        if (poll_ == nullptr) return false;
        poll_->poll_events();
        if (!poll_->abort_requested()) return false;
        flush();
        return true;
    }
    // A call that may leave work held in the library; one whose captured bits came back.
    void work_held() { work_held_ = true; }
    void wire_reached() { work_held_ = false; }
    // idle_pulses in pieces of `piece` pulses.
    void pulses_in_pieces(std::uint32_t count, std::uint32_t piece);
    // Sleeps `ms` milliseconds, in pieces with a poll after each when they are more than one
    // poll interval; false when an Abort ended the sleep early.
    bool sleep_polling(std::uint32_t ms);
    // After a scan: when it captured, asks the adapter whether the link held.
    void note_link(bool captured);
    // Copies what the compared parts captured into first_try_.
    void keep_first_try(const ScanParts& parts);
    // One part of a composite scan in pieces of at most scan_piece_bits; the last piece of the
    // `last` part leaves the shift state for `end_state`.
    void scan_part(std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture, bool last,
                   std::uint8_t end_state);
    // Counts one piece of the scan in progress and tells the front end when it is due.
    void piece_done(std::uint32_t bits);

    jtag_io::Adapter& adapter_;
    platform::Clock& clock_;
    EventPoll* poll_;
    bool dry_run_ = false;
    bool link_lost_ = false;
    BitOwners* chain_bits_ = nullptr;
    bool read_back_ = false;
    // Calls since the last flush or capture may be held in the library.
    bool work_held_ = false;
    // The composite scan in progress: its bits, those handed over, the pieces so far.
    std::uint64_t scan_total_ = 0;
    std::uint64_t scan_done_ = 0;
    std::uint64_t scan_pieces_ = 0;
    FirstTry first_try_;
};

}  // namespace tapsmith::jtag
