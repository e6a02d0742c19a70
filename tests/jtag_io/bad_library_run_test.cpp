// Whole passes over a refused driver library: a library that is no ELF file, one below its
// version, one without a version note, one missing entry points. Each attempt to connect shows
// its messages, the pass runs to its end with its statistics and no crash, its report ends
// with each message once, and once a sound library is put in its place the next run connects.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/library_files.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

TEST(BadLibraryRun, every_refused_library_gives_its_messages_and_a_clean_pass_then_a_sound_one_connects) {
    struct Case {
        const char* what;
        const char* source;  // null: the bytes of a shell script
        Lines messages;      // for each attempt to connect
    };
    const std::string not_found = "Appropriate driver NOT FOUND";
    const Case cases[] = {
        {"no ELF file", nullptr, {not_found}},
        {"below its version", TAPSMITH_SIM_FIXTURE_OLD, {"Internal Error 46", not_found}},
        {"no version note",
         TAPSMITH_SIM_FIXTURE_NONOTE,
         {"@ Does not contain version information, Aborting . . .", "Internal Error 46", not_found}},
        {"no scan_io", TAPSMITH_SIM_FIXTURE_NOSCAN, {"DLL scan_io ERROR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const testing::SimEnvironment sim;
        const std::string lib_dir = sim.folder().file("lib");
        std::filesystem::create_directories(lib_dir);
        const std::string library = lib_dir + "/" TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink");
        if (c.source == nullptr) std::ofstream(library) << "#!/bin/sh\nexit 0\n";
        else std::filesystem::copy_file(c.source, library);

        testing::RecordingHost host;
        host.opts.device = run::Device::Corvex;
        host.opts.file_name = sim.folder().write("program.svf", "STATE RESET IDLE;\nSIR 13 TDI(1FFF);\n");
        testing::FakeClock clock;
        FolderDriverLoader loader(lib_dir);
        Adapter adapter(host, host, loader);
        run::RunControl control;
        svf::Player player(host, control, adapter, clock);
        player.do_svf_file();

        // every operation and every check after a statement tries again: two moves and a check,
        // a scan and a check
        const auto text_of = [&](const std::string& m) { return m[0] == '@' ? library + m.substr(1) : m; };
        Lines expected;
        for (int attempt = 0; attempt < 5; ++attempt)
            for (const std::string& m : c.messages) expected.push_back(text_of(m));
        Lines adapter_lines;  // each message once, after the statistics
        for (const std::string& m : c.messages) adapter_lines.push_back("Adapter: " + text_of(m));
        EXPECT_EQ(host.messages, expected);
        ASSERT_GE(host.report.size(), 3 + adapter_lines.size());
        const auto statistics_end = host.report.end() - static_cast<std::ptrdiff_t>(adapter_lines.size());
        EXPECT_EQ(*(statistics_end - 3), "Commands: 2");
        EXPECT_EQ(*(statistics_end - 1), "Errors:   0");
        EXPECT_EQ(Lines(statistics_end, host.report.end()), adapter_lines);
        EXPECT_EQ(adapter.connection_state(), connection_not_connected);
        EXPECT_FALSE(sim.trace_exists());

        std::filesystem::remove(library);
        std::filesystem::copy_file(TAPSMITH_SIM_CVXLINK, library);
        host.messages.clear();
        player.do_svf_file();
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(adapter.connection_state(), 2);
        EXPECT_EQ(host.report.back(), "Errors:   0");
        const Lines calls = sim.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "init_jtag_controller port=0 speed=1");
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
