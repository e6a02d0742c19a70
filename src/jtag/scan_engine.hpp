// ScanEngine: scans of a header, data and trailer through the adapter, the comparison of what
// came back under the mask, tries with a pause between them, idle pulses and precise waits.
// It knows no file format: players read their statements into ScanRecords, call the engine,
// and word their own report lines at their own location.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jtag/scan_record.hpp"
#include "run/run_options.hpp"
#include "jtag/tap_state.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::jtag {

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

inline bool is_compared(const ScanRecord& record) { return record.mode == ScanMode::scan_io_compare; }

// True when the captured bits equal the expected ones wherever the mask is set. Whole bytes
// are compared, so bits above the length in the top byte count where the mask has them set.
bool part_matches(const ScanRecord& record);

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
};

// Waits and TCK pulse trains longer than this let the front end process its events at least
// this often (pulse trains between the pieces handed to the adapter), and end early on Abort.
inline constexpr std::uint32_t poll_interval_us = 50'000;

// Lives as long as the player that uses it; between calls it holds only whether the link was
// lost during the last scan that captured.
class ScanEngine {
public:
    // All must outlive the engine. Without `poll` no wait lets the front end breathe and none
    // ends early.
    ScanEngine(jtag_io::Adapter& adapter, platform::Clock& clock, EventPoll* poll = nullptr)
        : adapter_(adapter), clock_(clock), poll_(poll) {}

    jtag_io::Adapter& adapter() { return adapter_; }
    bool dry_run() const;

    // The start of a pass: the signal dump the options ask for (see run::signal_dump_path) goes
    // to the adapter. Nothing in a dry run.
    void start_signal_dump(const run::RunOptions& options);
    // The end of a pass, also one that an input/output failure ends: the dump is closed. The
    // note for the report when it was asked for and not written (the driver library cannot
    // write one, or could not create the file); empty otherwise.
    std::string stop_signal_dump();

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
                pause();
                outcome.aborted = aborted_after_poll();
            }
        } while (!outcome.passed && !outcome.aborted && outcome.tries_made < tries);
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

    // The pulses and waits below do nothing once Abort was pressed, and a long one ends early
    // when it is pressed meanwhile; the pass then ends after its statement.

    // `count` TCK pulses in the current state, in pieces of pulse_piece_size. When a train has
    // lasted poll_interval_us on the platform clock the front end processes its events before
    // the next piece (after every piece when there is no counter). Nothing in a dry run.
    void idle_pulses(std::uint32_t count);
    // Waits `us` microseconds on the platform clock: sleeps all but the last 2 to 3
    // milliseconds, then polls the counter. A sleep above poll_interval_us is taken in pieces,
    // the front end processing its events after each; the time that takes counts as waited.
    // Also in a dry run: a wait is the file's own.
    void wait_microseconds(std::uint32_t us);
    // `pulses` TCK pulses in the current state, then, when less than `min_us` microseconds have
    // passed on the platform clock since they began, waits the rest: a device gets its TCK
    // edges and never less time than asked, however slow the adapter is. Nothing is clocked or
    // waited in a dry run.
    void clock_for_at_least(std::uint64_t pulses, std::uint64_t min_us);

private:
    bool abort_requested() const { return poll_ != nullptr && poll_->abort_requested(); }
    // Lets the front end process its events; true when Abort has been pressed.
    bool aborted_after_poll() {
        if (poll_ == nullptr) return false;
        poll_->poll_events();
        return poll_->abort_requested();
    }
    // Sleeps `ms` milliseconds, in pieces with a poll after each when they are more than one
    // poll interval; false when an Abort ended the sleep early.
    bool sleep_polling(std::uint32_t ms);
    // After a scan: when it captured, asks the adapter whether the link held.
    void note_link(bool captured);

    jtag_io::Adapter& adapter_;
    platform::Clock& clock_;
    EventPoll* poll_;
    bool link_lost_ = false;
};

}  // namespace tapsmith::jtag
