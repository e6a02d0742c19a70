// TAP transitions and shortest TMS paths.
#include "tap_controller.hpp"

namespace tapsmith::sim {

namespace {

constexpr int state_count = 16;

struct Transition {
    TapState on_zero;
    TapState on_one;
};

constexpr Transition transitions[state_count] = {
    {TapState::RunTestIdle, TapState::TestLogicReset},  // TestLogicReset
    {TapState::RunTestIdle, TapState::SelectDrScan},    // RunTestIdle
    {TapState::CaptureDr, TapState::SelectIrScan},      // SelectDrScan
    {TapState::ShiftDr, TapState::Exit1Dr},             // CaptureDr
    {TapState::ShiftDr, TapState::Exit1Dr},             // ShiftDr
    {TapState::PauseDr, TapState::UpdateDr},            // Exit1Dr
    {TapState::PauseDr, TapState::Exit2Dr},             // PauseDr
    {TapState::ShiftDr, TapState::UpdateDr},            // Exit2Dr
    {TapState::RunTestIdle, TapState::SelectDrScan},    // UpdateDr
    {TapState::CaptureIr, TapState::TestLogicReset},    // SelectIrScan
    {TapState::ShiftIr, TapState::Exit1Ir},             // CaptureIr
    {TapState::ShiftIr, TapState::Exit1Ir},             // ShiftIr
    {TapState::PauseIr, TapState::UpdateIr},            // Exit1Ir
    {TapState::PauseIr, TapState::Exit2Ir},             // PauseIr
    {TapState::ShiftIr, TapState::UpdateIr},            // Exit2Ir
    {TapState::RunTestIdle, TapState::SelectDrScan},    // UpdateIr
};

constexpr const char* names[state_count] = {
    "RESET", "IDLE", "DRSELECT", "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
    "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT", "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE",
};

int index_of(TapState s) { return static_cast<int>(s); }

}  // namespace

TapState next_tap_state(TapState state, bool tms) {
    const Transition& t = transitions[index_of(state)];
    return tms ? t.on_one : t.on_zero;
}

const char* tap_state_name(TapState state) { return names[index_of(state)]; }

TmsPath tms_path(TapState from, TapState to) {
    // Breadth-first over the sixteen states; no path is longer than the number of states.
    std::array<int, state_count> previous{};
    std::array<bool, state_count> tms_into{};
    std::array<bool, state_count> seen{};
    std::array<int, state_count> queue{};
    int head = 0;
    int tail = 0;
    queue[tail++] = index_of(from);
    seen[index_of(from)] = true;
    while (head < tail && !seen[index_of(to)]) {
        const int s = queue[head++];
        for (const bool tms : {false, true}) {
            const int n = index_of(next_tap_state(static_cast<TapState>(s), tms));
            if (seen[n]) continue;
            seen[n] = true;
            previous[n] = s;
            tms_into[n] = tms;
            queue[tail++] = n;
        }
    }
    TmsPath path;
    std::array<bool, state_count> reversed{};
    int length = 0;
    for (int s = index_of(to); s != index_of(from); s = previous[s]) reversed[length++] = tms_into[s];
    for (int i = 0; i < length; ++i) path.tms[i] = reversed[length - 1 - i];
    path.length = static_cast<std::uint8_t>(length);
    return path;
}

std::optional<TapState> tap_state_of_code(std::uint8_t code) {
    switch (code) {
    case 0: return TapState::TestLogicReset;
    case 1: return TapState::RunTestIdle;
    case 2: return TapState::PauseDr;
    case 3: return TapState::PauseIr;
    case 4: return TapState::ShiftDr;
    case 5: return TapState::ShiftIr;
    default: return std::nullopt;
    }
}

std::uint8_t code_of_tap_state(std::optional<TapState> state) {
    if (!state) return 6;
    switch (*state) {
    case TapState::TestLogicReset: return 0;
    case TapState::RunTestIdle: return 1;
    case TapState::PauseDr: return 2;
    case TapState::PauseIr: return 3;
    case TapState::ShiftDr: return 4;
    case TapState::ShiftIr: return 5;
    default: return 6;
    }
}

}  // namespace tapsmith::sim
