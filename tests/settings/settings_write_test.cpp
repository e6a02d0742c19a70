// The settings file on a full disk: the save fails with its message instead of passing for one.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/io_error.hpp"
#include "settings/settings_file.hpp"
#include "sim_environment.hpp"

namespace tapsmith::settings {
namespace {

TEST(SettingsWrite, a_full_disk_fails_the_save_with_its_message) {
    const testing::ScratchFolder folder;
    const std::string path = folder.file("tapsmith.INI");
    std::filesystem::create_symlink("/dev/full", path);
    try {
        save_settings(path, StoredSettings{});
        ADD_FAILURE() << "the save passed on a full disk";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

}  // namespace
}  // namespace tapsmith::settings
