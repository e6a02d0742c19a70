// The programs that every driver plays as the simulated adapter does: the differential files
// and the demo with the flags the differential test plays them with, and the scenarios whose
// chain has no injected fault, with their own flags.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/sim_environment.hpp"

namespace tapsmith::testing {

inline std::string demo_svf() { return std::string(TAPSMITH_SOURCE_DIR) + "/examples/demo.svf"; }

struct Program {
    std::string name;
    std::string svf;
    std::vector<std::string> flags;
    std::string chain;     // empty: the default chain
    std::string expected;  // the expected report, when the program has one
};

// GoogleTest names a failing program by its name.
inline void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

inline std::vector<Program> programs() {
    namespace fs = std::filesystem;
    std::vector<Program> all;
    const std::string source = TAPSMITH_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(source + "/tests/differential/svf"))
        if (entry.path().extension() == ".svf")
            all.push_back({entry.path().stem().string(), entry.path().string(), {"--runtest", "tck"}, "", ""});
    all.push_back({"demo", demo_svf(), {"--runtest", "tck"}, "", ""});
    for (const auto& entry : fs::directory_iterator(source + "/tests/scenarios")) {
        if (!entry.is_directory()) continue;
        const fs::path dir = entry.path();
        Program p{"scenario_" + dir.filename().string(), (dir / "program.svf").string(), {}, "", ""};
        if (fs::exists(dir / "sim.conf")) {
            bool fault = false;
            for (const std::string& l : read_lines((dir / "sim.conf").string()))
                fault = fault || l.rfind("fail_link_after", 0) == 0 || l.rfind("flip_tdo_scans", 0) == 0;
            if (fault) continue;
            p.chain = (dir / "sim.conf").string();
        }
        if (fs::exists(dir / "args"))
            for (const std::string& l : read_lines((dir / "args").string())) {
                std::istringstream words(l);
                for (std::string w; words >> w;) p.flags.push_back(w);
            }
        p.expected = (dir / "expected.txt").string();
        all.push_back(p);
    }
    std::sort(all.begin(), all.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    return all;
}

inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tapsmith::testing
