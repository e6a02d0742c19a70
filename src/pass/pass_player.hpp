// PassPlayer: the one pass skeleton of every player (SVF, XSVF): the frame, the dry run of the
// syntax check, the signal dump, the link check after each command and both ends of a pass,
// around the commands that only the player knows how to read and carry out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jtag/scan_engine.hpp"
#include "jtag/scan_mismatch.hpp"
#include "pass/host.hpp"
#include "pass/pass_frame.hpp"
#include "run/run_control.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::run {

class PassPlayer : public PassRunner, private jtag::EventPoll {
public:
    PassPlayer(const PassPlayer&) = delete;
    PassPlayer& operator=(const PassPlayer&) = delete;

    // One pass over options().file_name in `mode`: the counts and the failed scans start
    // afresh, the frame opens ("File Not Found" when there is no file: nothing more), an
    // execute pass's adapter follows the options, the signal dump starts, then the player's
    // commands one by one until the file ends, the player stops, Abort is pressed or the link
    // is lost (checked after every command read), then the dump's note and the frame's closing
    // lines, which end with the adapter's messages of this pass. An input/output failure closes
    // what the pass opened and goes on to the caller.
    void run_pass(PassMode mode) final;
    const jtag::MismatchLog& mismatches() const final { return mismatches_; }
    void take_program_digest() final { take_digest_ = true; }

protected:
    // Everything given must outlive the player; `statistics` is the player's own, counted by
    // the pass. The engine is put into a dry run for the syntax-check pass.
    PassPlayer(Host& host, RunControl& control, jtag_io::Adapter& adapter, platform::Clock& clock,
               PassStatistics& statistics);
    ~PassPlayer() override = default;

    // What one turn of the pass loop came to.
    enum class Step : std::uint8_t {
        NothingRead,  // no command was read: not counted, the link not checked
        Played,       // a command was read and carried out
        Stop,         // ... and the pass ends after it
    };

    bool syntax_pass() const { return mode_ == PassMode::SyntaxCheck; }

    Host& host_;
    RunControl& control_;
    jtag::ScanEngine engine_;
    jtag::MismatchLog mismatches_;
    PassMode mode_ = PassMode::SyntaxCheck;

private:
    // ---- The player's part, in the order a pass calls it ------------------------------------
    // The player's own state at the start of a pass, before the program file is looked for.
    virtual void begin_pass() = 0;
    // Opens the program file and whatever the first command needs. Throws tapsmith::IoError.
    virtual void open_program(const std::string& file_name) = 0;
    // The descriptor the open program file is read through.
    virtual int program_descriptor() const = 0;
    virtual bool at_end() const = 0;
    // Reads the next command, counts it (frame.count_command()) and carries it out.
    virtual Step play_command(PassFrame& frame) = 0;
    // The link was lost during the command just played; the pass ends after it.
    virtual void link_lost() {}
    // Closes the program file and what the pass put on the screen; also after a failure.
    virtual void close_program() = 0;
    // The closing line of the position reached: its label ("Lines:    ") and number.
    virtual std::string_view position_label() const = 0;
    virtual std::uint64_t position() const = 0;
    // The very last step of a pass, also one that found no program file; `failed` after an
    // input/output failure, when it must not throw.
    virtual void end_pass(bool failed) { static_cast<void>(failed); }

    // Long waits, pulse trains and the pauses of a retry series let the window breathe; Abort
    // ends them. A long scan's progress is shown within the command's step of the bar.
    void poll_events() override { host_.poll_events(); }
    bool abort_requested() const override { return control_.abort_requested; }
    void scan_progress(std::uint64_t done, std::uint64_t total) override;

    jtag_io::Adapter& adapter_;
    PassStatistics& pass_statistics_;
    bool take_digest_ = false;
};

}  // namespace tapsmith::run
