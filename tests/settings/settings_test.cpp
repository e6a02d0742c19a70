// The settings file: defaults, integer and boolean forms, round trip, other lines kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/io_error.hpp"
#include "settings/settings_file.hpp"

namespace tapsmith::settings {
namespace {

std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

TEST(Settings, missing_file_gives_every_default) {
    const StoredSettings stored = load_settings(temp_file("absent.INI"));
    const run::RunOptions& o = stored.run;
    EXPECT_EQ(stored.page, 0);
    EXPECT_TRUE(o.syntax_check);
    EXPECT_TRUE(o.execute);
    EXPECT_EQ(o.on_scan_error, run::OnScanError::Retry);
    EXPECT_EQ(o.retry_text, "10");
    EXPECT_EQ(o.runtest_unit, run::RuntestUnit::TckPulses);
    EXPECT_EQ(o.device, run::Device::Corvex);
    EXPECT_FALSE(o.logging);
    EXPECT_FALSE(o.full_svf);
    EXPECT_EQ(o.target, "");
    EXPECT_FALSE(o.signal_dump);
}

TEST(Settings, booleans_read_as_integers_and_bad_values_give_the_default) {
    const auto path = temp_file("bools.INI");
    std::ofstream(path) << "[svf_player]\nSYNTAX CHECK=0\nExecute=yes\nLogging=7\n"
                           "[Target Connection]\nDevice=-1\nPort=x\nTCK=9\n";
    const run::RunOptions o = load_settings(path).run;
    EXPECT_FALSE(o.syntax_check);
    EXPECT_TRUE(o.execute);  // not an integer: the default
    EXPECT_TRUE(o.logging);
    EXPECT_EQ(o.device, run::Device::None);
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.tck, run::TckSpeed::None);  // a position the list does not have: none chosen
    std::filesystem::remove(path);
}

TEST(Settings, the_device_is_its_position_in_the_list) {
    const auto path = temp_file("device.INI");
    const struct {
        const char* stored;
        run::Device device;
    } cases[] = {{"3", run::Device::Network},
                 {"4", run::Device::UsbBlaster},
                 {"5", run::Device::CmsisDap},
                 {"6", run::Device::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        std::ofstream(path) << "[Target Connection]\nDevice=" << c.stored << "\n";
        EXPECT_EQ(load_settings(path).run.device, c.device);
    }
    std::filesystem::remove(path);
}

TEST(Settings, round_trip_keeps_values_and_other_lines) {
    const auto path = temp_file("round.INI");
    std::ofstream(path) << "[Mine]\nkeep=me\n";
    StoredSettings stored;
    stored.page = 2;
    run::RunOptions& o = stored.run;
    o.file_type = run::FileType::Jam;
    o.text_report = true;
    o.file_name = "/boards/a b.svf";
    o.retry_text = "1x";
    o.on_scan_error = run::OnScanError::Stop;
    o.runtest_unit = run::RuntestUnit::None;
    o.device = run::Device::Network;
    o.target = "rbb:[::1]:9824";
    o.port = 15;
    o.tck = run::TckSpeed::Khz1;
    o.full_svf = true;
    o.signal_dump = true;
    save_settings(path, stored);
    const StoredSettings stored_back = load_settings(path);
    const run::RunOptions& back = stored_back.run;
    EXPECT_EQ(stored_back.page, 2);
    EXPECT_EQ(back.file_type, run::FileType::Jam);
    EXPECT_TRUE(back.text_report);
    EXPECT_EQ(back.file_name, "/boards/a b.svf");
    EXPECT_EQ(back.retry_text, "1x");
    EXPECT_EQ(back.on_scan_error, run::OnScanError::Stop);
    EXPECT_EQ(back.runtest_unit, run::RuntestUnit::None);
    EXPECT_EQ(back.device, run::Device::Network);
    EXPECT_EQ(back.target, "rbb:[::1]:9824");
    EXPECT_EQ(back.port, 15);
    EXPECT_EQ(back.tck, run::TckSpeed::Khz1);
    EXPECT_TRUE(back.full_svf);
    EXPECT_TRUE(back.signal_dump);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("keep = me"), std::string::npos) << text;
    // Target is written after the keys that came before it.
    EXPECT_NE(text.find("TCK = 7\nTarget = rbb:[::1]:9824"), std::string::npos) << text;
    EXPECT_NE(text.find("Full SVF = 1\nVCD = 1\n"), std::string::npos) << text;
    // The last device of the list comes back too, with its TCP target.
    stored.run.device = run::Device::CmsisDap;
    stored.run.target = "dap:127.0.0.1:4441";
    save_settings(path, stored);
    EXPECT_EQ(load_settings(path).run.device, run::Device::CmsisDap);
    EXPECT_EQ(load_settings(path).run.target, "dap:127.0.0.1:4441");
    std::filesystem::remove(path);
}

TEST(Settings, unwritable_file_reports_unable_to_write) {
    try {
        save_settings("/nonexistent-folder/tapsmith.INI", StoredSettings{});
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Unable to write to /nonexistent-folder/tapsmith.INI");
    }
}

TEST(Settings, settings_path_replaces_the_extension_and_matches_any_case) {
    const auto folder = std::filesystem::temp_directory_path() / ("ini" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    EXPECT_EQ(settings_path_for((folder / "tapsmith").string()), (folder / "tapsmith.INI").string());
    std::ofstream(folder / "tapsmith.ini") << "";
    EXPECT_EQ(settings_path_for((folder / "tapsmith").string()), (folder / "tapsmith.ini").string());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tapsmith::settings
