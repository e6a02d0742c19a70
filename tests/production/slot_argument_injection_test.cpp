// A slot's command line is built from the station file and the scanned serials: a value there
// that looks like a flag stays the value of its own flag when the slot's process reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/cli_options.hpp"
#include "production/station.hpp"

namespace tapsmith::cli {
namespace {

constexpr const char* hostile = "--settings=evil.INI";

struct InjectionCase {
    const char* name;
    void (*place)(StationSlot& slot, std::string& serial);
    std::string (*arrived)(const CliOptions& read);  // where the value must arrive
};

const InjectionCase injection_cases[] = {
    {"serial", [](StationSlot&, std::string& serial) { serial = hostile; },
     [](const CliOptions& o) { return o.serial.value_or(""); }},
    {"target", [](StationSlot& slot, std::string&) { slot.target = hostile; },
     [](const CliOptions& o) { return o.run.target; }},
    {"slot_name", [](StationSlot& slot, std::string&) { slot.name = hostile; },
     [](const CliOptions& o) { return o.slot; }},
    {"adapter_serial", [](StationSlot& slot, std::string&) { slot.adapter_serial = hostile; },
     [](const CliOptions& o) { return o.adapter_serial; }},
};

class SlotArgumentInjection : public ::testing::TestWithParam<InjectionCase> {};

TEST_P(SlotArgumentInjection, a_value_that_looks_like_a_flag_stays_its_flags_value) {
    StationSlot slot;
    slot.name = "left";
    std::string serial = "S1";
    GetParam().place(slot, serial);
    const std::vector<std::string> args =
        slot_arguments(shared_flags({"--station", "st.ini", "board.svf"}), slot, serial);
    EXPECT_EQ(find_settings_flag(args), "");
    std::string error;
    const auto parsed = parse_command_line(args, {}, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->settings_file, "");
    EXPECT_EQ(parsed->run.file_name, "board.svf");
    EXPECT_EQ(GetParam().arrived(*parsed), hostile);
}

INSTANTIATE_TEST_SUITE_P(Values, SlotArgumentInjection, ::testing::ValuesIn(injection_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tapsmith::cli
