// The built JAMPlayer.so loaded into the test, and one request to its second entry point with
// everything the callbacks told recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "jam/jam_player_abi.h"
#include "platform/dynamic_library.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {

using Lines = std::vector<std::string>;

// The library and its two entry points, loaded once for the test program.
struct PlayerLibrary {
    platform::DynamicLibrary library{TAPSMITH_JAM_PLAYER};
    JamPlayerEntry play = reinterpret_cast<JamPlayerEntry>(library.symbol(TAPSMITH_JAM_PLAYER_ENTRY_NAME));
    JamPlayerRequestEntry request =
        reinterpret_cast<JamPlayerRequestEntry>(library.symbol(TAPSMITH_JAM_PLAYER_REQUEST_ENTRY_NAME));

    static PlayerLibrary& get() {
        static PlayerLibrary loaded;
        return loaded;
    }
};

// One STAPL program of one action RUN whose procedure MAIN holds `body`: the body starts on
// line 3.
inline std::string stapl_run(const std::string& body) {
    return "ACTION RUN = MAIN;\nPROCEDURE MAIN;\n" + body + "ENDPROC;\n";
}

// A request with its texts, and what the run told through the callbacks.
struct Request {
    std::string jam_path, out_path, err_path;
    std::string action = "RUN";
    std::string driver_library = TAPSMITH_SIM_CVXLINK;
    std::string device_name = "Corvex";
    std::uint32_t device_kind = 2;
    std::uint32_t port = 0;
    std::uint32_t speed_code = 1;
    std::string target, signal_dump_path, chain, tap;
    std::uint32_t preflight = 0;
    Lines defines, enable, disable;
    // should_abort answers yes from its `abort_at_poll`-th call on; 0: never.
    int abort_at_poll = 0;

    // Told by the run.
    Lines out_lines, err_lines, exports;
    std::vector<std::uint32_t> progress;
    int polls = 0;
    TapsmithJamResult result{};
    int returned = -1;

    // The paths of `name`'s file and its .out and .err in `folder`.
    Request(const ScratchFolder& folder, const std::string& name)
        : jam_path(folder.file(name + ".jam")), out_path(folder.file(name + ".out")),
          err_path(folder.file(name + ".err")) {}

    int play() {
        std::vector<const char*> d, e, x;
        for (const auto& s : defines) d.push_back(s.c_str());
        for (const auto& s : enable) e.push_back(s.c_str());
        for (const auto& s : disable) x.push_back(s.c_str());
        TapsmithJamRequest r{};
        r.version = TAPSMITH_JAM_REQUEST_VERSION;
        r.struct_size = sizeof r;
        r.jam_path = jam_path.c_str();
        r.out_path = out_path.c_str();
        r.err_path = err_path.c_str();
        r.action = action.c_str();
        r.driver_library = driver_library.c_str();
        r.device_name = device_name.c_str();
        r.device_kind = device_kind;
        r.port = port;
        r.speed_code = speed_code;
        r.target = target.c_str();
        r.signal_dump_path = signal_dump_path.c_str();
        r.chain = chain.c_str();
        r.tap = tap.c_str();
        r.preflight = preflight;
        r.defines = d.data();
        r.define_count = d.size();
        r.enable = e.data();
        r.enable_count = e.size();
        r.disable = x.data();
        r.disable_count = x.size();
        r.context = this;
        r.on_line = [](void* c, int which, const char* line, std::size_t length) {
            auto& self = *static_cast<Request*>(c);
            (which == TAPSMITH_JAM_LINE_OUT ? self.out_lines : self.err_lines).emplace_back(line, length);
        };
        r.on_progress = [](void* c, std::uint32_t percent) { static_cast<Request*>(c)->progress.push_back(percent); };
        r.on_export = [](void* c, const char* key, const char* value) {
            static_cast<Request*>(c)->exports.push_back(std::string(key) + "=" + value);
        };
        r.should_abort = [](void* c) {
            auto& self = *static_cast<Request*>(c);
            ++self.polls;
            return self.abort_at_poll > 0 && self.polls >= self.abort_at_poll ? 1 : 0;
        };
        result.struct_size = sizeof result;
        returned = PlayerLibrary::get().request(&r, &result);
        return returned;
    }
};

// The lines of a text file as the player writes them: CR LF each (read as bytes, so that no
// system's text mode takes the CR away).
inline Lines file_lines(const std::string& path) {
    Lines lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (std::string& line : lines) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << path << ": " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
    }
    return lines;
}

}  // namespace tapsmith::testing
