// The adapter over in-process driver tables: version comparison, what a refused library is
// spared, the pointers the composite scan hands over, and the message-shown flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/fake_clock.hpp"
#include "engines/recording_host.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "platform/library_files.hpp"
#include "sim_in_process.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::jtag_io {
namespace {

using Lines = std::vector<std::string>;

// A driver that writes each call down, pointers as offsets from the test's buffers.
struct Recorder {
    static inline std::vector<std::string> calls;
    static inline const std::uint8_t* base = nullptr;

    static std::string where(const std::uint8_t* p) { return p == nullptr ? "null" : "+" + std::to_string(p - base); }
    static void init(std::uint8_t port, std::uint16_t speed) {
        calls.push_back("init " + std::to_string(port) + " " + std::to_string(speed));
    }
    static void configuration(std::uint32_t flags) { calls.push_back("configuration " + std::to_string(flags)); }
    static void jump(std::uint8_t s) { calls.push_back("state_jump " + std::to_string(s)); }
    static void move(std::uint8_t s) { calls.push_back("state_move " + std::to_string(s)); }
    static void only(std::uint16_t count, const std::uint8_t* send, std::uint8_t* capture) {
        calls.push_back("scan_only " + std::to_string(count) + " " + where(send) + " " + where(capture));
    }
    static void out(std::uint8_t kind, std::uint16_t count, const std::uint8_t* send, std::uint8_t state) {
        calls.push_back("scan_out " + std::to_string(kind) + " " + std::to_string(count) + " " + where(send) + " " +
                        std::to_string(state));
    }
    static void io(std::uint8_t kind, std::uint32_t count, const std::uint8_t* send, std::uint8_t* capture,
                   std::uint8_t state) {
        calls.push_back("scan_io " + std::to_string(kind) + " " + std::to_string(count) + " " + where(send) + " " +
                        where(capture) + " " + std::to_string(state));
    }
    static void trst(std::uint8_t level) { calls.push_back("jtag_trst " + std::to_string(level)); }
    static std::uint32_t io_error() {
        calls.emplace_back("jtag_io_error");
        return 0;
    }
    static void speed(std::uint16_t) { calls.emplace_back("jtag_speed"); }
    static std::uint8_t state() {
        calls.emplace_back("get_state");
        return 6;
    }
    static std::uint32_t inputs() {
        calls.emplace_back("read_inputs");
        return 0;
    }

    static DriverEntryPoints table() {
        DriverEntryPoints e;
        e.init_jtag_controller = init;
        e.state_move = move;
        e.state_jump = jump;
        e.scan_out = out;
        e.scan_io = io;
        e.scan_only = only;
        e.jtag_trst = trst;
        e.jtag_speed = speed;
        e.jtag_io_error = io_error;
        e.get_state = state;
        e.read_inputs = inputs;
        e.jtag_driver_configuration = configuration;
        return e;
    }
};

constexpr platform::FileVersion v2001{0x00020000, 1};

class AdapterInProcess : public ::testing::Test {
protected:
    AdapterInProcess() { Recorder::calls.clear(); }

    // An adapter over one recorded driver named `file_name` with `version`.
    struct Rig {
        Rig(testing::RecordingHost& host, InProcessDriver driver)
            : loader({std::move(driver)}), adapter(host, host, loader) {}
        FunctionTableLoader loader;
        Adapter adapter;
        testing::FakeClock clock;
        jtag::ScanEngine engine{adapter, clock};
    };
    static InProcessDriver recorded(const std::string& file_name = TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink"),
                                    std::optional<platform::FileVersion> version = v2001) {
        return {file_name, "/drivers/" + file_name, version, Recorder::table()};
    }

    testing::RecordingHost host;
};

TEST_F(AdapterInProcess, compares_file_versions_as_unsigned_halves_most_significant_first) {
    struct Case {
        platform::FileVersion version;
        bool corvex;
        bool corvex2;
    };
    const Case cases[] = {
        {{0x00020000, 1}, true, true}, {{0x00020000, 0}, false, true},           {{0x00020001, 0}, true, true},
        {{0x00030000, 0}, true, true}, {{0x0001ffff, 0xffffffff}, false, false}, {{0xffff0000, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version.most_significant) + "," + std::to_string(c.version.least_significant));
        for (const int device : {0, 1}) {
            testing::RecordingHost case_host;
            case_host.opts.device = run::choice_at<run::Device>(device);
            Rig rig(case_host, recorded(device == 0 ? TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink")
                                                    : TAPSMITH_DESCRIBED_LIBRARY_FILE("cvxlink2"),
                                        c.version));
            rig.adapter.adapter_check_error();
            const bool expected = device == 0 ? c.corvex : c.corvex2;
            EXPECT_EQ(rig.adapter.connection_state() != connection_not_connected, expected) << "device " << device;
            EXPECT_EQ(rig.loader.drivers_loaded(), expected ? 1 : 0);
        }
    }
}

TEST_F(AdapterInProcess, a_library_whose_path_cannot_be_obtained_is_refused) {
    InProcessDriver driver = recorded();
    driver.path.reset();
    Rig rig(host, driver);
    rig.adapter.adapter_check_error();
    EXPECT_EQ(host.messages, (Lines{"Internal Error 42", "Internal Error 46", "Appropriate driver NOT FOUND"}));
    EXPECT_TRUE(Recorder::calls.empty());
}

TEST_F(AdapterInProcess, an_unknown_device_kind_loads_nothing) {
    Rig rig(host, recorded());
    rig.adapter.adapter_connect(99, 0, 1);
    EXPECT_EQ(host.messages, (Lines{"Unknown device specified", "Appropriate driver NOT FOUND"}));
    EXPECT_EQ(rig.loader.loads_asked(), 0);
}

TEST_F(AdapterInProcess, no_device_chosen_asks_the_loader_for_nothing) {
    host.opts.device = run::Device::None;
    Rig rig(host, recorded());
    EXPECT_EQ(rig.adapter.adapter_check_error(), 0u);
    rig.engine.adapter_scan(1, 0, nullptr, nullptr, 8, nullptr, nullptr, 0, nullptr, nullptr, 1);
    EXPECT_EQ(rig.loader.loads_asked(), 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AdapterInProcess, a_missing_entry_point_is_never_called_and_the_library_is_released) {
    InProcessDriver driver = recorded();
    driver.entry_points.jtag_io_error = nullptr;
    Rig rig(host, driver);
    std::uint8_t bits[2] = {};
    EXPECT_EQ(rig.adapter.adapter_check_error(), 0u);
    rig.adapter.adapter_scan_io(1, 8, bits, bits, 1);
    EXPECT_EQ(host.messages, (Lines{"DLL jtag_io_error ERROR", "DLL jtag_io_error ERROR"}));
    EXPECT_TRUE(Recorder::calls.empty());
    EXPECT_EQ(rig.loader.drivers_loaded(), 0);
}

TEST_F(AdapterInProcess, the_composite_scan_moves_each_pointer_on_by_1280_bytes_a_piece) {
    std::vector<std::uint8_t> buffer(8000, 0);
    Recorder::base = buffer.data();
    std::uint8_t* header = buffer.data();
    std::uint8_t* data_send = buffer.data() + 1000;
    std::uint8_t* data_capture = buffer.data() + 4000;
    std::uint8_t* trailer = buffer.data() + 7000;
    Rig rig(host, recorded());
    rig.adapter.adapter_check_error();
    Recorder::calls.clear();

    rig.engine.adapter_scan(0, 16, header, nullptr, 20481, data_send, data_capture, 4, trailer, trailer, 3);
    rig.engine.adapter_scan(1, 0, nullptr, nullptr, 10241, nullptr, data_capture, 0, nullptr, nullptr, 2);
    EXPECT_EQ(Recorder::calls, (Lines{
                                   "state_move 5",
                                   "scan_only 16 +0 null",
                                   "scan_only 10240 +1000 +4000",
                                   "scan_only 10240 +2280 +5280",
                                   "scan_only 1 +3560 +6560",
                                   "scan_io 2 4 +7000 +7000 3",
                                   "state_move 4",
                                   "scan_only 10240 null +4000",
                                   "scan_io 2 1 null +5280 2",
                               }));
}

TEST_F(AdapterInProcess, a_scan_with_another_select_does_not_move_first) {
    std::uint8_t bits[4] = {};
    Recorder::base = bits;
    Rig rig(host, recorded());
    rig.adapter.adapter_check_error();
    Recorder::calls.clear();
    rig.engine.adapter_scan(2, 0, nullptr, nullptr, 8, bits, nullptr, 0, nullptr, nullptr, 1);
    EXPECT_EQ(Recorder::calls, (Lines{"scan_out 2 8 +0 1"}));
}

TEST_F(AdapterInProcess, trst_warning_is_never_asked_because_nothing_holds_trst) {
    host.opts.trst_warning = true;
    Rig rig(host, recorded());
    rig.adapter.adapter_trst(1);
    rig.adapter.adapter_state_move(1);
    EXPECT_TRUE(rig.adapter.trst_scan_permitted());
    EXPECT_EQ(Recorder::calls.back(), "state_move 1");
    for (const std::string& e : host.events) EXPECT_EQ(e.rfind("ask:", 0), std::string::npos) << e;
}

TEST_F(AdapterInProcess, the_message_flag_tells_whether_an_adapter_message_was_shown) {
    Rig good(host, recorded());
    good.adapter.adapter_check_error();
    EXPECT_FALSE(good.adapter.message_shown());
    good.adapter.adapter_connection_lost();
    EXPECT_TRUE(good.adapter.message_shown());
    good.adapter.clear_message_shown();
    EXPECT_FALSE(good.adapter.message_shown());
}

TEST_F(AdapterInProcess, the_in_process_simulated_adapter_connects_like_the_library) {
    const testing::SimEnvironment sim;
    FunctionTableLoader loader = sim::in_process_loader();
    Adapter adapter(host, host, loader);
    host.opts.device = run::Device::Corvex2;
    EXPECT_EQ(adapter.adapter_check_error(), 0u);
    EXPECT_EQ(adapter.connection_state(), 3);
    EXPECT_EQ(sim.calls(), (Lines{"init_jtag_controller port=0 speed=1", "jtag_driver_configuration flags=768",
                                  "state_jump state=6", "jtag_io_error result=0"}));
}

}  // namespace
}  // namespace tapsmith::jtag_io
