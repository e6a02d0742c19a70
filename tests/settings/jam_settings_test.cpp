// The [JAM_Player] section: written only while its options are used, read back as written, and
// a file of someone who never used them saved byte for byte as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "settings/settings_file.hpp"
#include "sim_environment.hpp"

namespace tapsmith::settings {
namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file as a window that never ran a JAM/STAPL file with options leaves it, with a section of
// someone else's.
constexpr const char* file_without_jam =
    "[Application]\nPage = 1\nFile Type = 1\nText Report = 0\n\n\n"
    "[SVF_Player]\nFile Format = 0\nLogging = 0\nSyntax Check = 1\nExecute = 1\nFilename = /b/board.jam\n"
    "On Error = 1\nError Retry = 10\nShow Retry = 0\nXSVF Runtest = 1\nFull SVF = 0\nVCD = 0\n\n\n"
    "[Target Connection]\nDevice = 0\nPort = 0\nTCK = 0\nTarget = \n\n\n"
    "[Mine]\nkeep = me\n";

TEST(JamSettings, a_file_of_someone_who_never_used_them_is_saved_as_it_was) {
    const testing::ScratchFolder folder;
    const std::string path = folder.write("tapsmith.INI", file_without_jam);
    StoredSettings stored = load_settings(path);
    EXPECT_FALSE(stored.jam.in_use());
    save_settings(path, stored);
    EXPECT_EQ(bytes_of(path), file_without_jam);
    // used once and then given up: the section goes again and the file is as it was
    stored.jam.variables = "DO_PROGRAM=1";
    save_settings(path, stored);
    EXPECT_NE(bytes_of(path).find("[JAM_Player]"), std::string::npos) << bytes_of(path);
    stored.jam.variables.clear();
    save_settings(path, stored);
    EXPECT_EQ(bytes_of(path), file_without_jam);
}

TEST(JamSettings, each_option_alone_writes_the_section_and_reads_back) {
    const testing::ScratchFolder folder;
    const std::string path = folder.file("tapsmith.INI");
    struct Case {
        const char* what;
        JamSettings jam;
    };
    const Case cases[] = {
        {"variables", {"DO_PROGRAM=1, DO_VERIFY=$1F", "", {}, {}}},
        {"enable", {"", "/b/board.jam", {"DO_BLANK_CHECK"}, {}}},
        {"disable", {"", "/b/board.jam", {}, {"DO_VERIFY", "DO_IGNORE_INTOSC_BYPASS"}}},
        {"all", {"A=1 B=-2", "/b/a b.stp", {"P1", "P2"}, {"P3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoredSettings stored;
        stored.jam = c.jam;
        save_settings(path, stored);
        const std::string text = bytes_of(path);
        EXPECT_NE(text.find("[JAM_Player]\nVariables = "), std::string::npos) << text;
        const JamSettings back = load_settings(path).jam;
        EXPECT_EQ(back.variables, c.jam.variables);
        EXPECT_EQ(back.procedures_file, c.jam.procedures_file);
        EXPECT_EQ(back.enable, c.jam.enable);
        EXPECT_EQ(back.disable, c.jam.disable);
    }
}

TEST(JamSettings, the_lists_are_names_between_commas) {
    const testing::ScratchFolder folder;
    const struct {
        const char* stored;
        std::vector<std::string> names;
    } cases[] = {
        {"DO_A,DO_B", {"DO_A", "DO_B"}},
        {" DO_A , \tDO_B ", {"DO_A", "DO_B"}},
        {",,DO_A,,", {"DO_A"}},
        {"", {}},
        {" , ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string path = folder.write(
            "tapsmith.INI", std::string("[JAM_Player]\nEnable=") + c.stored + "\nDisable=" + c.stored + "\n");
        const JamSettings jam = load_settings(path).jam;
        EXPECT_EQ(jam.enable, c.names);
        EXPECT_EQ(jam.disable, c.names);
    }
}

TEST(JamSettings, a_missing_section_gives_nothing_switched_and_no_variables) {
    const testing::ScratchFolder folder;
    const JamSettings jam = load_settings(folder.write("tapsmith.INI", file_without_jam)).jam;
    EXPECT_EQ(jam.variables, "");
    EXPECT_EQ(jam.procedures_file, "");
    EXPECT_TRUE(jam.enable.empty());
    EXPECT_TRUE(jam.disable.empty());
}

}  // namespace
}  // namespace tapsmith::settings
