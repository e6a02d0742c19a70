// The VCD dump: the header, the cycles at the times of the TCK in force, a kit driver writing
// every cycle until a null path stops it, and its answer about a file it could not create.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "driver.hpp"
#include "driver_exports.hpp"
#include "engines/recording_link.hpp"
#include "jtag_io/driver_library.h"
#include "vcd_link.hpp"
#include "vcd_writer.hpp"

namespace tapsmith::driver_kit {
namespace {

class VcdFile : public ::testing::Test {
protected:
    ~VcdFile() override { std::filesystem::remove(path); }

    std::string text() const {
        std::ifstream in(path);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The part after the header.
    std::string changes() const {
        const std::string all = text();
        const std::string end = "$dumpvars\n";
        const auto at = all.find(end);
        return at == std::string::npos ? all : all.substr(at + end.size());
    }

    std::string path = (std::filesystem::temp_directory_path() /
                        ("tapsmith_vcd_" + std::to_string(::getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vcd"))
                           .string();
};

TEST_F(VcdFile, header_names_the_signals_in_picoseconds) {
    VcdWriter writer;
    ASSERT_TRUE(writer.open(path, TapState::RunTestIdle));
    writer.close();
    const std::string all = text();
    for (const char* line : {"$timescale 1 ps $end\n", "$var wire 1 ! tck $end\n", "$var wire 1 \" tms $end\n",
                             "$var wire 1 # tdi $end\n", "$var wire 1 $ tdo $end\n", "$var wire 4 % state $end\n",
                             "$var string 1 & state_name $end\n", "$enddefinitions $end\n#0\n$dumpvars\n"}) {
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(changes(), "0!\nx\"\nx#\nx$\nb0001 %\nsIDLE &\n$end\n");
}

TEST_F(VcdFile, writes_each_edge_at_its_time_for_the_tck_in_force) {
    VcdWriter writer;
    ASSERT_TRUE(writer.open(path, std::nullopt));
    writer.set_frequency(1000000);  // a 1 000 000 ps period
    writer.cycle(true, false, false, std::nullopt);
    writer.cycle(true, true, false, std::nullopt);
    writer.set_frequency(3000000);  // 333 333.3 ps: the edges fall where the whole periods say
    writer.cycle(false, true, true, TapState::RunTestIdle);
    writer.cycle(false, true, true, TapState::RunTestIdle);
    writer.cycle(false, true, true, TapState::RunTestIdle);
    writer.close();
    EXPECT_EQ(changes(),
              "0!\nx\"\nx#\nx$\nbxxxx %\nsx &\n$end\n"
              "1\"\n0#\n0$\n#500000\n1!\n"
              "#1000000\n0!\n1#\n#1500000\n1!\n"
              "#2000000\n0!\n0\"\n1$\n#2166666\n1!\nb0001 %\nsIDLE &\n"
              "#2333333\n0!\n#2500000\n1!\n"
              "#2666666\n0!\n#2833333\n1!\n"
              "#3000000\n");
}

// A kit driver over a recording link that wires TDO to TDI.
class TestDriver final : public Driver {
public:
    TestDriver() : Driver({"test"}) {}

private:
    std::unique_ptr<Link> open_link(std::uint8_t, std::uint16_t) override {
        return std::make_unique<testing::RecordingLink>();
    }
};

TEST_F(VcdFile, a_driver_writes_every_cycle_and_a_null_path_stops_it) {
    TestDriver driver;
    driver.jtag_set_vcd(path.c_str());
    driver.init_jtag_controller(0, 6);  // 1 MHz
    driver.state_jump(TAPSMITH_STATE_TEST_LOGIC_RESET);
    driver.state_move(TAPSMITH_STATE_RUN_TEST_IDLE);
    const std::uint8_t send[] = {0x02};
    std::uint8_t capture[] = {0xf0};
    driver.scan_io(TAPSMITH_SCAN_DR, 2, send, capture, TAPSMITH_STATE_RUN_TEST_IDLE);
    // The dump asks for every TDO bit, and the caller still gets the bits it asked for.
    EXPECT_EQ(capture[0], 0xf2);
    driver.jtag_set_vcd(nullptr);
    const std::string dumped = changes();
    driver.state_move(TAPSMITH_STATE_TEST_LOGIC_RESET);
    EXPECT_EQ(changes(), dumped);
    // 1 cycle to Run-Test/Idle, 3 to Shift-DR, 2 shifted, 2 back: 8 cycles of 1 us.
    EXPECT_NE(dumped.find("#7500000\n1!\nb0001 %\nsIDLE &\n#8000000\n"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("\nb0100 %\nsDRSHIFT &\n"), std::string::npos) << "Shift-DR is state 4";
    EXPECT_EQ(dumped.find("#8500000"), std::string::npos);
}

Driver& table_driver() {
    static TestDriver driver;
    return driver;
}
// The entry points as a library exports them.
using Exported = EntryPointsOf<&table_driver>;

TEST_F(VcdFile, jtag_error_message_right_after_jtag_set_vcd_names_a_file_it_could_not_create) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string missing_folder = (folder / ("tapsmith_missing_" + std::to_string(::getpid())) / "x.vcd").string();
    const struct {
        std::string path;
        std::string answer;
    } cases[] = {
        {missing_folder, missing_folder + ": No such file or directory"},
        {folder.string(), folder.string() + ": Is a directory"},
        {path, ""},  // opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Exported::jtag_set_vcd(c.path.c_str());
        EXPECT_EQ(std::string(Exported::jtag_error_message()), c.answer);
        Exported::jtag_set_vcd(nullptr);
    }
    // Once another entry point came between, the answer is about the link again.
    Exported::jtag_set_vcd(missing_folder.c_str());
    EXPECT_EQ(Exported::jtag_io_error(), 1u);
    EXPECT_EQ(std::string(Exported::jtag_error_message()), "test: the adapter is not initialised");
}

}  // namespace
}  // namespace tapsmith::driver_kit
