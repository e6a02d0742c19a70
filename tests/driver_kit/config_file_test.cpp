// Where a driver's configuration file is found: the environment variable, then the user's and
// the system's configuration folders, then the library's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "config_file.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::driver_kit {
namespace {

TEST(ConfigFile, is_looked_for_in_the_environment_the_user_and_system_folders_then_beside_the_library) {
    testing::ScratchFolder folder;
    const auto dir = [&](const std::string& name) {
        std::filesystem::create_directories(folder.path() / name);
        return folder.file(name);
    };
    const std::string home = dir("home"), xdg = dir("xdg"), system = dir("etc"), library = dir("lib");
    dir("home/.config/tapsmith");
    dir("xdg/tapsmith");
    const struct {
        const char* name;
        const char* env;       // the environment variable's value
        const char* xdg;       // XDG_CONFIG_HOME: "" unset, "rel" a relative path, "abs" the folder
        const char* files;     // which folders have the file: h(ome), x(dg), s(ystem), l(ibrary)
        const char* expected;  // h, x, s, l, n(one), e(nvironment)
    } cases[] = {
        {"the environment wins, even for a file that is not there", "named", "abs", "hxsl", "e"},
        {"an empty variable counts as unset", "", "abs", "xsl", "x"},
        {"XDG_CONFIG_HOME", "", "abs", "hxsl", "x"},
        {"unset XDG_CONFIG_HOME means ~/.config", "", "", "hxsl", "h"},
        {"a relative XDG_CONFIG_HOME is ignored", "", "rel", "hsl", "h"},
        {"then the system folder", "", "abs", "hsl", "s"},
        {"then beside the library", "", "abs", "l", "l"},
        {"none", "", "abs", "", "n"},
    };
    const std::string in_home = home + "/.config/tapsmith/x.conf", in_xdg = xdg + "/tapsmith/x.conf",
                      in_system = system + "/x.conf", in_library = library + "/x.conf";
    const testing::ScopedEnv home_env("HOME", home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& f : {in_home, in_xdg, in_system, in_library}) std::filesystem::remove(f);
        const std::string files = c.files;
        for (const auto& [letter, path] : {std::pair{'h', in_home}, {'x', in_xdg}, {'s', in_system}, {'l', in_library}})
            if (files.find(letter) != std::string::npos) std::ofstream{path};
        const std::string xdg_value = std::string(c.xdg) == "abs" ? xdg : std::string(c.xdg) == "rel" ? "xdg" : "";
        const testing::ScopedEnv named("TAPSMITH_TEST_CONF", c.env);
        const testing::ScopedEnv xdg_env("XDG_CONFIG_HOME", xdg_value);
        const std::string expected = std::string(c.expected) == "e"   ? "named"
                                     : std::string(c.expected) == "h" ? in_home
                                     : std::string(c.expected) == "x" ? in_xdg
                                     : std::string(c.expected) == "s" ? in_system
                                     : std::string(c.expected) == "l" ? in_library
                                                                      : "";
        EXPECT_EQ(find_config_file("TAPSMITH_TEST_CONF", "x.conf", library, system), expected);
    }
}

}  // namespace
}  // namespace tapsmith::driver_kit
