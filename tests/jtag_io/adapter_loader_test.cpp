// The adapter against the real driver libraries: loading, version check, binding, connection
// order, lost link and bad library files, read from the messages and the simulated trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/library_files.hpp"
#include "support/sim_environment.hpp"
#include "svf_player/player.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

bool in_process(const std::string& path) { return platform::library_is_loaded(path); }

std::vector<char> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AdapterLoader : public ::testing::Test {
protected:
    AdapterLoader() {
        std::filesystem::create_directories(lib_dir);
        host.opts.device = run::Device::Corvex;
        host.opts.port = 0;
        host.opts.tck = run::choice_at<run::TckSpeed>(0);
    }

    // Copies `source` into the library folder as `name`.
    std::string install(const std::string& source,
                        const std::string& name = TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")) {
        const std::string target = lib_dir + "/" + name;
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
        return target;
    }
    std::string write_library(const std::vector<char>& bytes,
                              const std::string& name = TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")) {
        const std::string target = lib_dir + "/" + name;
        std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return target;
    }
    // The calls of the trace after the connection's state_jump.
    Lines calls_after_connect() const {
        const Lines all = sim.calls();
        const auto jump = std::find(all.begin(), all.end(), "state_jump state=6");
        return jump == all.end() ? Lines{} : Lines(jump + 1, all.end());
    }

    testing::SimEnvironment sim;
    std::string lib_dir = sim.folder().file("lib");
    testing::RecordingHost host;
    FolderDriverLoader loader{lib_dir};
    Adapter adapter{host, host, loader};
    testing::FakeClock engine_clock;
    jtag::ScanEngine engine{adapter, engine_clock};
};

TEST_F(AdapterLoader, accepts_and_refuses_library_versions_by_device) {
    struct Case {
        const char* what;
        const char* source;
        const char* name;
        int device;
        bool connects;
    };
    const Case cases[] = {
        {"Corvex takes 2.0.0.1", TAPSMITH_SIM_CVXLINK, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), 0, true},
        {"Corvex refuses 2.0.0.0", TAPSMITH_SIM_CVXLINK2, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), 0, false},
        {"Corvex refuses 1.9.0.0", TAPSMITH_SIM_FIXTURE_OLD, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), 0, false},
        {"Corvex2 takes 2.0.0.0", TAPSMITH_SIM_CVXLINK2, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), 1, true},
        {"Corvex2 takes 2.0.0.1", TAPSMITH_SIM_CVXLINK, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), 1, true},
        {"Corvex2 refuses 1.9.0.0", TAPSMITH_SIM_FIXTURE_OLD, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"), 1, false},
        // The later devices ask for 1.0.0.0: any library of ours passes under their names.
        {"FTDI takes 1.9.0.0", TAPSMITH_SIM_FIXTURE_OLD, TAPSMITH_LIBRARY_FILE("tapsmith-ftdi"), 2, true},
        {"Network takes 2.0.0.0", TAPSMITH_SIM_CVXLINK2, TAPSMITH_LIBRARY_FILE("tapsmith-network"), 3, true},
        {"Network finds no cvxlink.so", TAPSMITH_SIM_CVXLINK, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"), 3, false},
        {"USB-Blaster takes 1.9.0.0", TAPSMITH_SIM_FIXTURE_OLD, TAPSMITH_LIBRARY_FILE("tapsmith-usbblaster"), 4, true},
        {"CMSIS-DAP takes 1.9.0.0", TAPSMITH_SIM_FIXTURE_OLD, TAPSMITH_LIBRARY_FILE("tapsmith-cmsis-dap"), 5, true},
    };
    // Kind 5 is "not connected", so the Network device is kind 6, the USB-Blaster kind 7 and
    // CMSIS-DAP kind 8.
    const std::uint8_t kinds[] = {2, 3, 4, 6, 7, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::RecordingHost case_host;
        case_host.opts.device = run::choice_at<run::Device>(c.device);
        FolderDriverLoader case_loader(sim.folder().file(c.what));
        std::filesystem::create_directories(case_loader.folder());
        std::filesystem::copy_file(c.source, case_loader.folder() + "/" + c.name);
        Adapter case_adapter(case_host, case_host, case_loader);

        EXPECT_EQ(case_adapter.adapter_check_error(), 0u);
        EXPECT_EQ(case_adapter.connection_state() != connection_not_connected, c.connects);
        if (c.connects) {
            EXPECT_EQ(case_adapter.connection_state(), kinds[c.device]);
            EXPECT_TRUE(case_host.messages.empty());
        } else if (c.name == std::string(TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")) && c.device == 3) {
            EXPECT_EQ(case_host.messages, (Lines{"Appropriate driver NOT FOUND"}));
        } else {
            EXPECT_EQ(case_host.messages, (Lines{"Internal Error 46", "Appropriate driver NOT FOUND"}));
        }
        EXPECT_EQ(case_adapter.message_shown(), !c.connects);
    }
}

TEST_F(AdapterLoader, the_network_device_gets_the_target_first_and_flags_0_from_the_installed_folder) {
    // An installed tree: the executables in bin/, the driver libraries in lib/tapsmith/.
    const std::string installed = sim.folder().file("lib/tapsmith");
    std::filesystem::create_directories(installed);
    std::filesystem::create_directories(sim.folder().file("bin"));
    std::filesystem::copy_file(TAPSMITH_SIM_CVXLINK, installed + "/" TAPSMITH_LIBRARY_FILE("tapsmith-network"));
    FolderDriverLoader bin_loader(sim.folder().file("bin"));
    host.opts.device = run::Device::Network;
    host.opts.target = "xvc:[::1]:2542";
    Adapter network(host, host, bin_loader);
    EXPECT_EQ(network.adapter_check_error(), 0u);
    EXPECT_EQ(network.connection_state(), 6);
    EXPECT_TRUE(host.messages.empty());
    const Lines calls = sim.calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Lines(calls.begin(), calls.begin() + 3),
              (Lines{"jtag_set_target text=xvc:[::1]:2542", "init_jtag_controller port=0 speed=1",
                     "jtag_driver_configuration flags=0"}));
}

TEST_F(AdapterLoader, a_library_without_version_note_is_named_then_refused) {
    const std::string path = install(TAPSMITH_SIM_FIXTURE_NONOTE);
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_EQ(host.messages, (Lines{path + " Does not contain version information, Aborting . . .", "Internal Error 46",
                                    "Appropriate driver NOT FOUND"}));
    EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    EXPECT_FALSE(in_process(path));
    EXPECT_FALSE(sim.trace_exists());
}

TEST_F(AdapterLoader, an_absent_library_is_not_found_and_every_operation_tries_again) {
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    adapter.adapter_state_move(1);
    EXPECT_EQ(host.messages, (Lines{"Appropriate driver NOT FOUND", "Appropriate driver NOT FOUND"}));
    EXPECT_TRUE(adapter.message_shown());
}

TEST_F(AdapterLoader, bad_library_files_give_a_clear_message_and_no_connection) {
    const std::vector<char> good = file_bytes(TAPSMITH_SIM_CVXLINK);
    const std::string json = R"({"type":"tapsmith-sim")";
    const auto at = std::search(good.begin(), good.end(), json.begin(), json.end());
    ASSERT_NE(at, good.end());
    const auto json_at = static_cast<std::size_t>(at - good.begin());

    std::vector<char> truncated_note = good;
    // The description size, two words before the owner name: far past the note section.
    const std::size_t desc_size_at = json_at - 4 - 8;
    for (int i = 0; i < 4; ++i) truncated_note[desc_size_at + i] = i == 3 ? 0x7f : static_cast<char>(0xf0);
    std::vector<char> garbage_note = good;
    std::fill_n(garbage_note.begin() + static_cast<std::ptrdiff_t>(json_at), 40, '\xff');

    struct Case {
        const char* what;
        std::vector<char> bytes;
        bool loads;
    };
    const Case cases[] = {
        {"not an ELF file", {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'}, false},
        {"empty", {}, false},
        {"truncated note", truncated_note, true},
        {"garbage note", garbage_note, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        const std::string path = write_library(c.bytes);
        EXPECT_EQ(adapter.adapter_check_error(), 0u);
        const Lines expected = c.loads ? Lines{path + " Does not contain version information, Aborting . . .",
                                               "Internal Error 46", "Appropriate driver NOT FOUND"}
                                       : Lines{"Appropriate driver NOT FOUND"};
        EXPECT_EQ(host.messages, expected);
        EXPECT_EQ(adapter.connection_state(), connection_not_connected);
        std::filesystem::remove(path);
    }
}

TEST_F(AdapterLoader, reports_every_missing_entry_point_in_binding_order_and_refuses) {
    const std::string path = install(TAPSMITH_SIM_FIXTURE_BARE);
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_EQ(host.messages, (Lines{"DLL init_controller ERROR", "DLL state_move ERROR", "DLL state_jump ERROR",
                                    "DLL scan_out ERROR", "DLL scan_io ERROR", "DLL scan_only ERROR", "DLL trst ERROR",
                                    "DLL tck_speed ERROR", "DLL jtag_io_error ERROR", "DLL jtag_get_state ERROR",
                                    "DLL jtag_read_inputs ERROR", "DLL set_config_flags ERROR"}));
    EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    EXPECT_FALSE(in_process(path));
}

TEST_F(AdapterLoader, one_missing_entry_point_refuses_the_library_before_any_call) {
    install(TAPSMITH_SIM_FIXTURE_NOSCAN);
    adapter.adapter_state_move(1);
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_EQ(host.messages, (Lines{"DLL scan_io ERROR", "DLL scan_io ERROR"}));
    EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    EXPECT_FALSE(sim.trace_exists());
}

TEST_F(AdapterLoader, no_device_chosen_tries_nothing_and_shows_nothing) {
    install(TAPSMITH_SIM_CVXLINK);
    // None, and a position beyond the list.
    for (const int device : {-1, run::choice_count<run::Device>}) {
        SCOPED_TRACE(device);
        host.opts.device = run::choice_at<run::Device>(device);
        EXPECT_EQ(adapter.adapter_check_error(), 0u);
        adapter.adapter_state_move(1);
        adapter.adapter_trst(1);
        EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(adapter.message_shown());
    EXPECT_FALSE(sim.trace_exists());
}

TEST_F(AdapterLoader, connects_with_init_configuration_and_state_jump_before_the_first_operation) {
    install(TAPSMITH_SIM_CVXLINK);
    host.opts.port = 3;
    host.opts.tck = run::choice_at<run::TckSpeed>(4);
    adapter.adapter_state_move(1);
    EXPECT_EQ(sim.calls(), (Lines{"init_jtag_controller port=3 speed=5", "jtag_driver_configuration flags=256",
                                  "state_jump state=6", "state_move state=1"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AdapterLoader, corvex2_is_configured_with_its_own_flags) {
    install(TAPSMITH_SIM_CVXLINK2, TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"));
    host.opts.device = run::Device::Corvex2;
    adapter.adapter_trst(0);
    EXPECT_EQ(sim.calls(), (Lines{"init_jtag_controller port=0 speed=1", "jtag_driver_configuration flags=768",
                                  "state_jump state=6", "jtag_trst level=0"}));
}

TEST_F(AdapterLoader, the_first_error_check_connects_when_no_operation_did) {
    install(TAPSMITH_SIM_CVXLINK);
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_EQ(sim.calls(), (Lines{"init_jtag_controller port=0 speed=1", "jtag_driver_configuration flags=256",
                                  "state_jump state=6", "jtag_io_error result=0"}));
}

TEST_F(AdapterLoader, no_port_and_no_tck_chosen_give_port_255_and_speed_code_0) {
    install(TAPSMITH_SIM_CVXLINK);
    host.opts.port = run::no_port;
    host.opts.tck = run::TckSpeed::None;
    adapter.adapter_check_error();
    ASSERT_FALSE(sim.calls().empty());
    EXPECT_EQ(sim.calls().front(), "init_jtag_controller port=255 speed=0");
}

TEST_F(AdapterLoader, the_syntax_check_pass_never_reaches_the_library) {
    install(TAPSMITH_SIM_CVXLINK);
    engine.set_dry_run(true);
    std::uint8_t bits[4] = {};
    EXPECT_FALSE(engine.check_link());
    engine.move_to(1);
    engine.trst(1);
    engine.set_speed(2);
    EXPECT_FALSE(engine.set_frequency(1000));
    engine.adapter_scan(1, 8, bits, bits, 8, bits, bits, 8, bits, bits, 1);
    engine.idle_pulses(5);
    EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    EXPECT_FALSE(sim.trace_exists());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AdapterLoader, choices_changed_while_connected_wait_for_the_next_connection) {
    install(TAPSMITH_SIM_CVXLINK);
    adapter.adapter_check_error();
    host.opts.device = run::Device::Corvex2;
    host.opts.port = 7;
    adapter.adapter_state_move(1);
    EXPECT_EQ(adapter.connection_state(), 2);
    const Lines calls = sim.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("init_jtag_controller", 0) == 0; }),
              1);
    EXPECT_EQ(calls.back(), "state_move state=1");
}

TEST_F(AdapterLoader, a_lost_link_releases_the_library_and_the_next_operation_connects_again) {
    const std::string path = install(TAPSMITH_SIM_CVXLINK);
    sim.folder().write("sim.conf", "fail_link_after = 4\ntrace = " + sim.trace_file() + "\n");
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_NE(adapter.adapter_check_error(), 0u);
    EXPECT_TRUE(in_process(path));
    adapter.adapter_connection_lost();
    EXPECT_EQ(host.messages, (Lines{"sim-adapter: the link was dropped after 4 calls (fail_link_after = 4)",
                                    "Connection to TARGET has been lost"}));
    EXPECT_EQ(adapter.connection_state(), connection_not_connected);
    EXPECT_FALSE(in_process(path));

    host.opts.port = 2;
    adapter.adapter_state_move(0);
    EXPECT_EQ(adapter.connection_state(), 2);
    const Lines calls = sim.calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(Lines(calls.end() - 4, calls.end()),
              (Lines{"init_jtag_controller port=2 speed=1", "jtag_driver_configuration flags=256", "state_jump state=6",
                     "state_move state=0"}));
}

TEST_F(AdapterLoader, connection_lost_while_not_connected_only_tells_the_operator) {
    adapter.adapter_connection_lost();
    EXPECT_EQ(host.messages, (Lines{"Connection to TARGET has been lost"}));
}

TEST_F(AdapterLoader, a_pass_stops_when_the_link_is_lost_and_the_next_pass_connects_again) {
    const std::string path = install(TAPSMITH_SIM_CVXLINK);
    sim.folder().write("sim.conf", "fail_link_after = 8\ntrace = " + sim.trace_file() + "\n");
    std::string program;
    for (int i = 0; i < 20; ++i) program += "STATE IDLE;\n";
    host.opts.file_name = sim.folder().write("program.svf", program);
    testing::FakeClock clock;
    run::RunControl control;
    svf::Player player(host, control, adapter, clock);

    player.run_pass(svf::PassMode::Execute);
    EXPECT_LT(player.statistics().command_count, 20u);
    EXPECT_EQ(host.messages, (Lines{"sim-adapter: the link was dropped after 8 calls (fail_link_after = 8)",
                                    "Connection to TARGET has been lost"}));
    EXPECT_FALSE(in_process(path));

    host.messages.clear();
    sim.folder().write("sim.conf", "trace = " + sim.trace_file() + "\n");
    player.run_pass(svf::PassMode::Execute);
    EXPECT_EQ(player.statistics().command_count, 20u);
    EXPECT_TRUE(host.messages.empty());
    const Lines calls = sim.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "init_jtag_controller port=0 speed=1"), 2);
}

TEST_F(AdapterLoader, a_faulty_chain_description_reaches_the_operator_with_its_line) {
    install(TAPSMITH_SIM_CVXLINK);
    sim.folder().write("sim.conf", "trace = " + sim.trace_file() + "\ndevice = plain ir=5\ndevice = gadget\n");
    host.opts.file_name = sim.folder().write("program.svf", "STATE IDLE;\nSTATE RESET;\n");
    testing::FakeClock clock;
    run::RunControl control;
    svf::Player player(host, control, adapter, clock);
    player.run_pass(svf::PassMode::Execute);
    EXPECT_EQ(player.statistics().command_count, 1u);
    EXPECT_EQ(host.messages,
              (Lines{"sim-adapter: " + sim.config_file() + " line 3: a device is \"plain\" or \"memory\"",
                     "Connection to TARGET has been lost"}));
}

struct PieceCase {
    const char* what;
    std::uint16_t header;
    std::uint32_t data;
    std::uint16_t trailer;
    bool capture_data;
    bool capture_last;
    Lines expected;
};

TEST_F(AdapterLoader, adapter_scan_hands_the_data_over_in_pieces_of_10240_bits) {
    install(TAPSMITH_SIM_CVXLINK);
    Lines max_pieces{"state_move state=4"};
    for (int i = 0; i < 203; ++i) max_pieces.push_back("scan_only count=10240");
    max_pieces.push_back("scan_io kind=2 count=10240 state=1");
    const PieceCase cases[] = {
        {"10240 bits: one call",
         0,
         10240,
         0,
         false,
         false,
         {"state_move state=4", "scan_out kind=2 count=10240 state=1"}},
        {"10241 bits: a piece and one bit",
         0,
         10241,
         0,
         false,
         false,
         {"state_move state=4", "scan_only count=10240", "scan_out kind=2 count=1 state=1"}},
        {"20480 bits: two pieces",
         0,
         20480,
         0,
         true,
         false,
         {"state_move state=4", "scan_only count=10240", "scan_io kind=2 count=10240 state=1"}},
        {"the largest data part", 0, 2'088'960, 0, true, false, max_pieces},
        {"only a header", 8, 0, 0, false, true, {"state_move state=4", "scan_io kind=2 count=8 state=1"}},
        {"a trailer ends the scan",
         8,
         10241,
         4,
         false,
         false,
         {"state_move state=4", "scan_only count=8", "scan_only count=10240", "scan_only count=1",
          "scan_out kind=2 count=4 state=1"}},
    };
    std::vector<std::uint8_t> data(261'120, 0);
    std::vector<std::uint8_t> captured(261'120, 0);
    std::uint8_t frame[1000] = {};
    // Each 1280-byte piece starts with an odd mark of its own, so the trace shows where each
    // call read (a one-bit piece reads 1).
    for (std::size_t piece = 0; piece < 204; ++piece) data[piece * 1280] = static_cast<std::uint8_t>(2 * piece + 1);
    data.back() = 0xa5;

    adapter.adapter_check_error();
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The library keeps its trace open: take the lines this scan added.
        const auto before = static_cast<std::ptrdiff_t>(sim.calls().size());
        std::uint8_t* last_capture = c.capture_last ? frame : nullptr;
        engine.adapter_scan(1, c.header, frame, c.trailer == 0 && c.data == 0 ? last_capture : nullptr, c.data,
                            data.data(), c.capture_data ? captured.data() : nullptr, c.trailer, frame,
                            c.trailer > 0 ? last_capture : nullptr, 1);
        const Lines all_calls = sim.calls();
        EXPECT_EQ(Lines(all_calls.begin() + before, all_calls.end()), c.expected);
        EXPECT_TRUE(host.messages.empty());

        const Lines all_lines = sim.trace_lines();
        const Lines lines(all_lines.begin() + before, all_lines.end());
        if (c.data > 10240 && c.header == 0) {
            // Line n shifts the bytes from (n - 1) * 1280 on: its first byte is its lowest hex pair.
            for (std::size_t n = 1; n + 1 < lines.size(); ++n) {
                const std::string& line = lines[n];
                const auto send = line.find("send=");
                const auto end = line.find(' ', send);
                char expected[3];
                std::snprintf(expected, sizeof expected, "%02X", static_cast<unsigned>((2 * n - 1) & 0xff));
                const std::string_view hex = std::string_view(line).substr(send + 5, end - send - 5);
                ASSERT_GE(hex.size(), 2u);
                EXPECT_EQ(hex.substr(hex.size() - 2), expected) << "piece " << n;
            }
        }
        if (c.data == 2'088'960) {
            EXPECT_NE(lines.back().find("send=A5"), std::string::npos);
        }
        if (c.data == 10241) {
            EXPECT_NE(lines.back().find("send=1 "), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tapsmith::jtag_io
