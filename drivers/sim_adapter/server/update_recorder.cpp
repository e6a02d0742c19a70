// Recording the Updates, idle stays and resets of a session.
#include "update_recorder.hpp"

#include <string>

#include "tracing_driver.hpp"  // bits_to_hex: the update lines write bits as the trace does

namespace tapsmith::sim {

void UpdateRecorder::clock(bool tms, bool tdi) {
    if (trst_active_) return;
    if (state_ == TapState::ShiftIr || state_ == TapState::ShiftDr) {
        if (shifted_ < max_recorded_bits) {
            if (shifted_ % 8 == 0) bits_.push_back(0);
            if (tdi) bits_.back() = static_cast<std::uint8_t>(bits_.back() | 1u << (shifted_ % 8));
        }
        ++shifted_;
    }
    const TapState next = next_tap_state(state_, tms);
    if (state_ == TapState::RunTestIdle) {
        if (next == TapState::RunTestIdle) ++idle_cycles_;
        else end_idle();
    }
    if (next != state_) enter(next);
}

void UpdateRecorder::set_trst(bool active) {
    if (active && !trst_active_) {
        end_idle();
        if (state_ != TapState::TestLogicReset) enter(TapState::TestLogicReset);
    }
    trst_active_ = active;
}

void UpdateRecorder::finish() {
    end_idle();
    if (out_ != nullptr) std::fflush(out_);
}

void UpdateRecorder::enter(TapState next) {
    state_ = next;
    switch (next) {
    case TapState::CaptureIr:
    case TapState::CaptureDr:
        shifted_ = 0;
        bits_.clear();
        break;
    case TapState::UpdateIr: write_scan("IR"); break;
    case TapState::UpdateDr: write_scan("DR"); break;
    case TapState::TestLogicReset:
        if (out_ != nullptr) std::fputs("RESET\n", out_);
        break;
    default: break;
    }
}

void UpdateRecorder::end_idle() {
    if (idle_cycles_ > 0 && out_ != nullptr)
        std::fprintf(out_, "IDLE %llu\n", static_cast<unsigned long long>(idle_cycles_));
    idle_cycles_ = 0;
}

void UpdateRecorder::write_scan(const char* name) {
    if (out_ == nullptr) return;
    std::string line = std::string(name) + " " + std::to_string(shifted_);
    if (shifted_ > max_recorded_bits) line += " ?";
    else if (shifted_ > 0) line += " " + bits_to_hex(static_cast<std::uint32_t>(shifted_), bits_.data());
    line += '\n';
    std::fputs(line.c_str(), out_);
}

}  // namespace tapsmith::sim
