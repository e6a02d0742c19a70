// ChainRun: what a front end does with the chain before a program file is played: one reading
// of the chain through the adapter, the padding around a chosen device, and the preflight
// check. The command line and the window both come here, so they refuse the same files with
// the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chain/chain_detect.hpp"
#include "chain/chain_target.hpp"
#include "chain/device_list.hpp"
#include "chain/preflight.hpp"

namespace tapsmith::platform {
class Clock;
}
namespace tapsmith::jtag_io {
class Adapter;
}

namespace tapsmith::jtag {

class EventPoll;

// Why a run does not go on: the file or the choice cannot be (the command line's usage
// error), the chain is faulty or not the one expected, the adapter could not be used (its
// message already shown), or Abort ended the reading of the chain.
enum class ChainStop : std::uint8_t { go, usage, chain, adapter, aborted };

// The text of a run whose reading of the chain Abort ended.
inline constexpr const char* chain_reading_aborted_text = "aborted while reading the chain: nothing was played";

// The run's one reading of the chain. All given must outlive it.
class ChainSession {
public:
    // With `poll` the front end processes its events between the scans, and an Abort ends
    // the reading; without it nothing stops it.
    ChainSession(jtag_io::Adapter& adapter, platform::Clock& clock, const DeviceList& devices,
                 std::string_view tck_text, EventPoll* poll = nullptr)
        : adapter_(adapter), clock_(clock), devices_(devices), tck_text_(tck_text), poll_(poll) {}

    // Connects (anew when the options name another adapter than the connection's) and reads
    // the chain the first time; the same reading after that. Every cycle of the reading, the
    // closing reset too, is done on the wire before the link is checked. Null when the adapter
    // could not be used or the link was lost; a reading that Abort ended is `aborted`.
    const ChainReading* reading();
    // The reading taken so far, without reading; null when none was taken.
    const ChainReading* read_so_far() const { return reading_ ? &*reading_ : nullptr; }

private:
    jtag_io::Adapter& adapter_;
    platform::Clock& clock_;
    const DeviceList& devices_;
    std::string tck_text_;
    EventPoll* poll_;
    std::optional<ChainReading> reading_;
    bool failed_ = false;
};

// What a run asks of the chain and what the front end found in the program file.
struct ChainRequest {
    std::optional<ChainDescription> description;  // the IR lengths given, if any
    std::optional<std::size_t> target;            // the chosen device, if any
    bool preflight = false;                       // and an execute pass follows
    // Why the file cannot be aimed at the target, as its reader words it (a header or trailer
    // of its own); with a target chosen the run stops with it before anything is read.
    std::optional<std::string> cannot_aim;
    std::optional<IdcodeCheck> idcode_check;  // the file's IDCODE check
};

struct ChainOutcome {
    ChainStop stop = ChainStop::go;
    std::string text;                     // why, when the run stops (one message)
    bool preflight_finding = false;       // the text is what preflight found, not a refusal
    std::optional<ChainPadding> padding;  // the target's padding when a target was chosen
    // The IR lengths the chain is known to have (given, or read without fault), for naming the
    // device that failed bits belong to; empty when not known.
    std::optional<ChainDescription> known_chain;
};

// The padding (with a target) and the preflight (when asked), reading the chain through
// `session` only when it is needed and at most once.
ChainOutcome prepare_chain(ChainSession& session, const ChainRequest& request);

}  // namespace tapsmith::jtag
