// The settings file: defaults, integer and boolean forms, round trip, other lines kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "main_state/settings_file.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::settings {
namespace {

std::string temp_file(const std::string& name) {
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + name)).string();
}

TEST(Settings, missing_file_gives_every_default) {
    const svf::RunOptions o = load_settings(temp_file("absent.INI"));
    EXPECT_EQ(o.page, 0);
    EXPECT_TRUE(o.syntax_check);
    EXPECT_TRUE(o.execute);
    EXPECT_EQ(o.on_scan_error, 1);
    EXPECT_EQ(o.retry_text, "10");
    EXPECT_EQ(o.runtest_unit, 1);
    EXPECT_EQ(o.device, 0);
    EXPECT_FALSE(o.logging);
}

TEST(Settings, booleans_read_as_integers_and_bad_values_give_the_default) {
    const auto path = temp_file("bools.INI");
    std::ofstream(path) << "[svf_player]\nSYNTAX CHECK=0\nExecute=yes\nLogging=7\n"
                           "[Target Connection]\nDevice=-1\nPort=x\n";
    const svf::RunOptions o = load_settings(path);
    EXPECT_FALSE(o.syntax_check);
    EXPECT_TRUE(o.execute);  // not an integer: the default
    EXPECT_TRUE(o.logging);
    EXPECT_EQ(o.device, -1);
    EXPECT_EQ(o.port, 0);
    std::filesystem::remove(path);
}

TEST(Settings, round_trip_keeps_values_and_other_lines) {
    const auto path = temp_file("round.INI");
    std::ofstream(path) << "[Mine]\nkeep=me\n";
    svf::RunOptions o;
    o.page = 2;
    o.file_type = 1;
    o.text_report = true;
    o.file_name = "/boards/a b.svf";
    o.retry_text = "1x";
    o.on_scan_error = 0;
    o.runtest_unit = -1;
    o.device = 1;
    o.port = 15;
    o.tck = 7;
    save_settings(path, o);
    const svf::RunOptions back = load_settings(path);
    EXPECT_EQ(back.page, 2);
    EXPECT_EQ(back.file_type, 1);
    EXPECT_TRUE(back.text_report);
    EXPECT_EQ(back.file_name, "/boards/a b.svf");
    EXPECT_EQ(back.retry_text, "1x");
    EXPECT_EQ(back.on_scan_error, 0);
    EXPECT_EQ(back.runtest_unit, -1);
    EXPECT_EQ(back.device, 1);
    EXPECT_EQ(back.port, 15);
    EXPECT_EQ(back.tck, 7);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("keep = me"), std::string::npos) << text;
    std::filesystem::remove(path);
}

TEST(Settings, unwritable_file_reports_unable_to_write) {
    try {
        save_settings("/nonexistent-folder/tapsmith.INI", svf::RunOptions{});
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
