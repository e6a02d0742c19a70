// The calls a driver makes on a link in a short session (TCK, a reset, a capturing IR and DR
// scan, idle clocks, TRST, a check), run against a link whose far side is the fuzz input, with
// the far side drained after each call. Whatever the far side sent, a lost link names itself
// and says why on one line of printable text, and stays lost.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link.hpp"
#include "scripted_peer.hpp"

namespace tapsmith::fuzzing {

inline void check_problem(const driver_kit::Link& link, const std::string& name) {
    if (!link.lost()) return;
    const std::string& problem = link.problem();
    if (problem.rfind(name + ": ", 0) != 0 || problem.size() == name.size() + 2) std::abort();
    for (const char c : problem)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
}

inline void run_link_script(driver_kit::Link& link, ScriptedPeer& peer, const std::string& name) {
    std::array<std::uint8_t, 1200> tdi{};
    std::array<std::uint8_t, 1200> tdo{};
    for (std::size_t i = 0; i < tdi.size(); ++i) tdi[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const std::uint8_t reset[] = {0x1f};
    const std::uint8_t to_shift_ir[] = {0x06};
    const auto step = [&](auto call) {
        call();
        peer.drain();
        check_problem(link, name);
    };
    step([&] { link.set_frequency(1000000); });
    step([&] { link.shift_tms(6, reset, false); });
    step([&] { link.shift_tms(5, to_shift_ir, false); });
    step([&] { link.shift_tdi(10, tdi.data(), tdo.data(), false, true); });
    step([&] { link.idle(3, false); });
    step([&] { link.flush(); });
    step([&] { link.shift_tdi(9000, tdi.data(), tdo.data(), false, false); });
    step([&] { link.shift_tdi(77, tdi.data() + 3, nullptr, false, true); });
    step([&] { link.set_trst(true); });
    step([&] { link.set_trst(false); });
    step([&] { link.idle(200, false); });
    step([&] { link.flush(); });
    step([&] { link.confirm(); });
    step([&] { link.check(); });
    // once lost, a link stays lost
    const bool lost = link.lost();
    if (link.flush() && lost) std::abort();
    check_problem(link, name);
}

}  // namespace tapsmith::fuzzing
