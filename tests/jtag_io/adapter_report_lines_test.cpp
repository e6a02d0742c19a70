// The report of a pass whose adapter could not be used or was lost ends, after its statistics,
// with the adapter's messages ("Adapter: " and the text, each text once), not counted as
// errors; the SVF and the XSVF player alike, and a good pass, also one right after a failed
// one on the same adapter, has no such line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "pass/pass_frame.hpp"
#include "platform/library_files.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"
#include "xsvf_player/player.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

// Four instruction scans, as SVF and as XSVF (XSIR 8 bits of ones, four times, XCOMPLETE).
constexpr const char* svf_program = "SIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\nSIR 8 TDI(FF);\n";
const std::string xsvf_program{'\x02', '\x08', '\xFF', '\x02', '\x08', '\xFF', '\x02',
                               '\x08', '\xFF', '\x02', '\x08', '\xFF', '\x00'};

// The report lines from the last "Errors:   " line on (the execute pass's statistics end
// there); every line that starts with the adapter prefix must be among them.
Lines after_statistics(const Lines& report) {
    const auto last = std::find_if(report.rbegin(), report.rend(),
                                   [](const std::string& line) { return line.rfind("Errors:   ", 0) == 0; });
    if (last == report.rend()) return {"(no statistics)"};
    const auto statistics_end = last.base();
    for (auto line = report.begin(); line != statistics_end; ++line)
        if (line->rfind(run::adapter_line_prefix, 0) == 0) return {"(adapter line before the statistics) " + *line};
    return Lines(statistics_end, report.end());
}

TEST(AdapterReportLines, a_failed_adapter_ends_the_report_and_a_good_pass_has_no_such_line) {
    const std::string lost = "sim-adapter: the link was dropped after 6 calls (fail_link_after = 6)";
    const std::string gone = "Connection to TARGET has been lost";
    const std::string not_found = "Appropriate driver NOT FOUND";
    struct Case {
        const char* what;
        run::Device device;
        const char* library;  // the file put in the driver folder as cvxlink.so; null: none
        std::string target;
        std::string sim_config;
        Lines adapter_lines;
    };
    const Case cases[] = {
        {"good", run::Device::Corvex, TAPSMITH_SIM_CVXLINK, "", "", {}},
        {"driver not found", run::Device::Corvex, nullptr, "", "", {"Adapter: " + not_found}},
        {"driver below its version",
         run::Device::Corvex,
         TAPSMITH_SIM_FIXTURE_OLD,
         "",
         "",
         {"Adapter: Internal Error 46", "Adapter: " + not_found}},
        {"driver without scan_io",
         run::Device::Corvex,
         TAPSMITH_SIM_FIXTURE_NOSCAN,
         "",
         "",
         {"Adapter: DLL scan_io ERROR"}},
        {"dead network target",
         run::Device::Network,
         nullptr,
         "rbb:127.0.0.1:1",
         "",
         {"Adapter: network: rbb:127.0.0.1:1: cannot connect: Connection refused", "Adapter: " + gone}},
        {"link lost mid-pass",
         run::Device::Corvex,
         TAPSMITH_SIM_CVXLINK,
         "",
         "fail_link_after = 6\n",
         {"Adapter: " + lost, "Adapter: " + gone}},
    };
    for (const bool xsvf : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (xsvf ? ", XSVF" : ", SVF"));
            const testing::SimEnvironment sim(c.sim_config);
            const std::string lib_dir = sim.folder().file("lib");
            std::filesystem::create_directories(lib_dir);
            std::filesystem::copy_file(TAPSMITH_NETWORK_DRIVER,
                                       lib_dir + "/" TAPSMITH_LIBRARY_FILE("tapsmith-network"));
            if (c.library != nullptr)
                std::filesystem::copy_file(c.library, lib_dir + "/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"));

            testing::RecordingHost host;
            host.opts.device = c.device;
            host.opts.target = c.target;
            host.opts.file_format = xsvf ? run::FileFormat::Xsvf : run::FileFormat::Svf;
            host.opts.file_name = xsvf ? sim.folder().write("program.xsvf", xsvf_program)
                                       : sim.folder().write("program.svf", svf_program);
            testing::FakeClock clock;
            FolderDriverLoader loader(lib_dir);
            Adapter adapter(host, host, loader);
            run::RunControl control;
            svf::Player svf_player(host, control, adapter, clock);
            xsvf::Player xsvf_player(host, control, adapter, clock);
            run::PassRunner& player = xsvf ? static_cast<run::PassRunner&>(xsvf_player) : svf_player;

            run::run_program_file(host, control, player);
            EXPECT_EQ(after_statistics(host.report), c.adapter_lines);
            EXPECT_EQ(player.statistics().error_count, 0u);
            EXPECT_EQ(adapter.message_shown(), !c.adapter_lines.empty());

            // The same adapter with a sound library and a working link: the lines of the
            // failed pass are not carried into the next.
            std::filesystem::remove(lib_dir + "/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"));
            std::filesystem::copy_file(TAPSMITH_SIM_CVXLINK, lib_dir + "/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"));
            sim.folder().write("sim.conf", "");
            host.opts.device = run::Device::Corvex;
            host.messages.clear();
            run::run_program_file(host, control, player);
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(after_statistics(host.report), Lines{});
            EXPECT_EQ(player.statistics().command_count, xsvf ? 5u : 4u);  // XCOMPLETE counts
        }
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
