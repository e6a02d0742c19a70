// The link lost at every position of a small program file, through the simulated adapter's
// fail_link_after: the pass stops after the statement in which the link went, says so once,
// reports no mismatch for bits that were never read, writes its statistics and the adapter's
// messages, and the next run connects again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag_io/adapter.hpp"
#include "sim_in_process.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

// Every kind of adapter call in a few statements: a move, a direct IR scan, a composite data
// scan (header, data, trailer), a pulse train of three pieces, and a data scan that never
// matches (the first device's IDCODE comes back) and so is tried three times with the RUNTEST
// pause between the tries.
constexpr const char* program =
    "STATE RESET IDLE;\n"
    "SIR 13 TDI(1FFF);\n"
    "HDR 3 TDI(0);\n"
    "TDR 2 TDI(0);\n"
    "SDR 40 TDI(0) TDO(0) MASK(0);\n"
    "HDR 0;\n"
    "TDR 0;\n"
    "RUNTEST 3100 TCK;\n"
    "SDR 8 TDI(00) TDO(FF);\n"
    "STATE IDLE;\n";
constexpr std::uint32_t statements = 10;
constexpr std::uint32_t never_matching_statement = 9;

class LinkLostPositions : public ::testing::Test {
protected:
    LinkLostPositions() {
        host.opts.device = run::Device::Corvex;
        host.opts.on_scan_error = run::OnScanError::Retry;
        host.opts.retry_text = "3";
        host.opts.runtest_unit = run::RuntestUnit::TckPulses;
        host.opts.file_name = sim.folder().write("program.svf", program);
    }
    void configure(const std::string& lines) { sim.folder().write("sim.conf", lines); }
    // A new adapter and player, not connected: the next pass connects and so reads the
    // simulated adapter's configuration as it then stands.
    void start_afresh() {
        player.reset();
        adapter = std::make_unique<Adapter>(host, host, loader);
        player = std::make_unique<svf::Player>(host, control, *adapter, clock);
    }
    void execute_pass() {
        host.messages.clear();
        host.report.clear();
        player->run_pass(svf::PassMode::Execute);
    }
    // The adapter calls of a whole connection made by the first k statements, for k = 0 to all
    // of them, from runs without faults of the program cut after each statement.
    std::vector<std::size_t> calls_through_each_statement() {
        std::vector<std::size_t> calls{0};
        std::string lines;
        std::istringstream in(program);
        for (std::string line; std::getline(in, line);) {
            lines += line + "\n";
            std::filesystem::remove(sim.trace_file());
            configure("trace = " + sim.trace_file() + "\n");
            host.opts.file_name = sim.folder().write("first_statements.svf", lines);
            start_afresh();
            execute_pass();
            EXPECT_TRUE(host.messages.empty());
            calls.push_back(counted_calls().size());
        }
        host.opts.file_name = sim.folder().file("program.svf");
        return calls;
    }
    // The calls of the trace that fail_link_after counts, in their order: jtag_flush clocks
    // nothing of its own and is not counted, and the check after the jtag_flush that ends a pass
    // belongs to no statement.
    Lines counted_calls() const {
        Lines raw = sim.calls();
        if (raw.size() >= 2 && raw[raw.size() - 2] == "jtag_flush" && raw.back().rfind("jtag_io_error", 0) == 0)
            raw.resize(raw.size() - 2);
        Lines counted;
        for (const std::string& call : raw)
            if (call != "jtag_flush") counted.push_back(call);
        return counted;
    }
    // The statement (1-based) in which each adapter call of a whole connection is made.
    static std::vector<std::uint32_t> statement_of_each_call(const std::vector<std::size_t>& calls_through) {
        std::vector<std::uint32_t> owner;
        for (std::uint32_t k = 1; k < calls_through.size(); ++k) owner.resize(calls_through[k], k);
        return owner;
    }

    testing::SimEnvironment sim;
    testing::RecordingHost host;
    run::RunControl control;
    testing::FakeClock clock;
    FunctionTableLoader loader = sim::in_process_loader();
    std::unique_ptr<Adapter> adapter;
    std::unique_ptr<svf::Player> player;
};

TEST_F(LinkLostPositions, the_pass_stops_after_the_statement_that_lost_the_link_and_the_next_run_connects) {
    const std::vector<std::size_t> calls_through = calls_through_each_statement();
    const std::vector<std::uint32_t> owner = statement_of_each_call(calls_through);
    ASSERT_EQ(calls_through.size(), statements + 1);
    const Lines kinds = counted_calls();
    ASSERT_EQ(kinds.size(), owner.size());
    // the positions the program was written to reach: the composite scan's move, header, data
    // and trailer, the pulse train's pieces, the tried data scan and the direct IR scan
    for (const std::string kind :
         {"state_move state=4", "scan_only count=3", "scan_only count=40", "scan_out kind=2 count=2",
          "scan_only count=1501", "scan_only count=98", "scan_io kind=1 count=8", "scan_out kind=0 count=13"}) {
        const auto starts_so = [&](const std::string& call) { return call.rfind(kind, 0) == 0; };
        EXPECT_TRUE(std::any_of(kinds.begin(), kinds.end(), starts_so)) << kind;
    }

    // fail_link_after = n: the first n calls of the connection work, call n + 1 is the first lost
    for (std::uint32_t n = 1; n < owner.size(); ++n) {
        SCOPED_TRACE("fail_link_after = " + std::to_string(n) + ", first lost call: " + kinds[n]);
        configure("fail_link_after = " + std::to_string(n) + "\n");
        start_afresh();
        execute_pass();
        const std::uint32_t stopped_after = owner[n];
        EXPECT_EQ(player->statistics().command_count, stopped_after);
        EXPECT_EQ(host.messages, (Lines{"sim-adapter: the link was dropped after " + std::to_string(n) +
                                            " calls (fail_link_after = " + std::to_string(n) + ")",
                                        "Connection to TARGET has been lost"}));
        // The never-matching data scan is reported only when its last check of the link (the
        // call before the statement's own) still found it working; a try that lost the link is
        // neither compared nor tried again.
        const bool mismatch_seen = n + 1 >= calls_through[never_matching_statement];
        const auto mismatch_lines = std::count_if(host.report.begin(), host.report.end(), [](const std::string& line) {
            return line.find("Mismatch") != std::string::npos;
        });
        EXPECT_EQ(mismatch_lines, mismatch_seen ? 1 : 0);
        // the statistics, then the two messages as report lines, not counted as errors
        ASSERT_GE(host.report.size(), 6u);
        const Lines statistics(host.report.end() - 6, host.report.end());
        EXPECT_EQ(statistics[0], "");
        EXPECT_EQ(statistics[1], "Commands: " + std::to_string(stopped_after));
        EXPECT_EQ(statistics[2].rfind("Lines:    ", 0), 0u);
        EXPECT_EQ(statistics[3], mismatch_seen ? "Errors:   5" : "Errors:   0");
        ASSERT_EQ(host.messages.size(), 2u);
        EXPECT_EQ(statistics[4], "Adapter: " + host.messages[0]);
        EXPECT_EQ(statistics[5], "Adapter: " + host.messages[1]);
        EXPECT_EQ(adapter->connection_state(), connection_not_connected);

        // the same adapter: the link was lost, so this pass connects again
        configure("");
        execute_pass();
        EXPECT_EQ(player->statistics().command_count, statements);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.report.back(), "Errors:   5");  // the never-matching SDR, every time
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
