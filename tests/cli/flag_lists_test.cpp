// The lists kept beside the flag table and the device table: --help, the man page's options and
// the bash completion name every flag a user may give and no other, with the same choices, and
// every Device name goes through --device into the record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

#include "command_line/cli_options.hpp"
#include "production/result_record.hpp"
#include "run/device_table.hpp"
#include "support/json_value.hpp"
#include "support/run_command.hpp"

namespace tapsmith::cli {
namespace {

using Words = std::set<std::string>;

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string man_page_path = TAPSMITH_SOURCE_DIR "/packaging/man/tapsmith-cli.1";
const std::string completion_path = TAPSMITH_SOURCE_DIR "/packaging/tapsmith-cli.bash-completion";

// The names (and short forms) of the flags a user gives; a station's own are left out.
Words public_flags(bool with_short_forms) {
    Words names;
    for (const CliFlag& flag : cli_flags()) {
        if (flag.internal) continue;
        names.insert(flag.name);
        if (with_short_forms && !flag.alias.empty()) names.insert(flag.alias);
    }
    return names;
}

Words internal_flags() {
    Words names;
    for (const CliFlag& flag : cli_flags())
        if (flag.internal) names.insert(flag.name);
    return names;
}

Words target_forms() {
    Words forms;
    for (const run::DeviceRow& row : run::device_table)
        for (std::string_view form : row.target_forms)
            if (!form.empty()) forms.emplace(form);
    return forms;
}

Words flags_in(const std::string& text, const std::regex& flag) {
    Words found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), flag); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str());
    return found;
}

// What is in `want` and not in `have`.
Words missing(const Words& want, const Words& have) {
    Words out;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(), std::inserter(out, out.end()));
    return out;
}

// The man page's option entries: the heading line after each .TP of OPTIONS, and its paragraph.
struct ManEntry {
    std::string heading;  // with the page's escapes undone: ".BR --type \" svf|jam\""
    std::string text;
    Words flags;
};

std::vector<ManEntry> man_options() {
    std::istringstream page(read_all(man_page_path));
    std::vector<ManEntry> entries;
    bool in_options = false;
    bool heading_next = false;
    const std::regex flag(R"((?:^|[ "])(--?[a-z][a-z-]*))");
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) in_options = line == ".SH OPTIONS";
        if (!in_options) continue;
        for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        if (line == ".TP") {
            heading_next = true;
        } else if (heading_next) {
            heading_next = false;
            entries.push_back({line, "", flags_in(line, flag)});
        } else if (!entries.empty()) {
            entries.back().text += line + "\n";
        }
    }
    return entries;
}

const ManEntry* man_entry_of(const std::vector<ManEntry>& entries, const std::string& name) {
    for (const ManEntry& e : entries)
        if (e.flags.count(name) != 0) return &e;
    return nullptr;
}

// What the completion offers for the words after "tapsmith-cli", the last one being completed,
// as bash itself computes it from the packaged file.
Words completion(const std::vector<std::string>& words, const std::string& folder) {
    std::vector<std::string> args = {
        "-c",
        "shopt -s extglob; source \"$0\"; COMP_WORDS=(tapsmith-cli \"$@\"); COMP_CWORD=$#; "
        "_tapsmith_cli 2>/dev/null; printf '%s\\n' \"${COMPREPLY[@]}\"",
        completion_path};
    args.insert(args.end(), words.begin(), words.end());
    const testing::CommandResult r = testing::run_command("/bin/bash", args, folder);
    EXPECT_EQ(r.status, 0) << r.err;
    Words offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) offered.insert(line);
    return offered;
}

class FlagLists : public ::testing::Test {
protected:
    FlagLists() {
        // an empty folder, so that completing a file name offers nothing
        folder_ = std::filesystem::temp_directory_path() / ("tapsmith_flag_lists_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    ~FlagLists() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Words complete(const std::vector<std::string>& words) { return completion(words, folder_.string()); }
    std::filesystem::path folder_;
};

TEST_F(FlagLists, help_names_every_flag_a_user_gives_and_no_other) {
    const Words in_help = flags_in(usage_text(), std::regex(R"((?:^|[\s(])(--[a-z][a-z-]*))"));
    const Words known = public_flags(false);
    EXPECT_EQ(missing(known, in_help), Words{}) << "flags --help does not name";
    // short forms are left to the man page; the station's own flags are in no help
    EXPECT_EQ(missing(in_help, known), Words{}) << "--help names flags the parser does not know";
}

TEST_F(FlagLists, the_man_page_has_an_entry_for_every_flag_and_no_other) {
    const std::vector<ManEntry> entries = man_options();
    ASSERT_FALSE(entries.empty()) << man_page_path;
    Words headed;
    for (const ManEntry& e : entries) headed.insert(e.flags.begin(), e.flags.end());
    const Words known = public_flags(true);
    EXPECT_EQ(missing(known, headed), Words{}) << "flags without an entry in " << man_page_path;
    EXPECT_EQ(missing(headed, known), Words{}) << "entries of " << man_page_path << " for no flag";
    for (const std::string& name : internal_flags()) EXPECT_EQ(man_entry_of(entries, name), nullptr) << name;
}

TEST_F(FlagLists, the_man_page_lists_the_choices_of_each_flag_that_has_them) {
    const std::vector<ManEntry> entries = man_options();
    for (const CliFlag& flag : cli_flags()) {
        if (flag.choices.empty()) continue;
        SCOPED_TRACE(flag.name);
        const ManEntry* entry = man_entry_of(entries, flag.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->heading.find("\" " + flag.value_text() + "\""), std::string::npos) << entry->heading;
    }
}

TEST_F(FlagLists, help_and_man_page_name_every_form_of_target) {
    const std::vector<ManEntry> entries = man_options();
    const ManEntry* target = man_entry_of(entries, "--target");
    ASSERT_NE(target, nullptr);
    const auto flag =
        std::find_if(cli_flags().begin(), cli_flags().end(), [](const CliFlag& f) { return f.name == "--target"; });
    ASSERT_NE(flag, cli_flags().end());
    ASSERT_FALSE(target_forms().empty());
    for (const std::string& form : target_forms()) {
        SCOPED_TRACE(form);
        EXPECT_NE(flag->help.find(form), std::string::npos) << flag->help;
        // the page writes the protocol bold: \fBdap:\fIHOST...
        EXPECT_NE(target->text.find("\\fB" + form), std::string::npos) << target->text;
    }
}

TEST_F(FlagLists, the_completion_offers_every_flag_and_no_other) {
    const Words offered = complete({"--"});
    EXPECT_EQ(missing(public_flags(false), offered), Words{}) << "flags " << completion_path << " does not offer";
    EXPECT_EQ(missing(offered, public_flags(false)), Words{}) << "offered by " << completion_path << " but no flag";
}

TEST_F(FlagLists, after_each_flag_the_completion_offers_its_choices_a_file_or_nothing_but_never_a_flag) {
    const Words all = public_flags(false);
    for (const CliFlag& flag : cli_flags()) {
        if (flag.internal) continue;
        SCOPED_TRACE(flag.name);
        const Words after_flag = complete({flag.name, "--"});
        if (!flag.takes_value()) {
            // a switch takes no value: the next word is a flag again
            EXPECT_EQ(missing(all, after_flag), Words{}) << flag.name << " takes no value, yet is completed as if";
            continue;
        }
        EXPECT_EQ(after_flag, Words{}) << "offers flags where the value of " << flag.name << " goes";
        if (!flag.choices.empty()) {
            EXPECT_EQ(complete({flag.name, ""}), Words(flag.choices.begin(), flag.choices.end()));
        }
    }
    EXPECT_EQ(complete({"--target", ""}), target_forms());
}

TEST_F(FlagLists, a_station_gives_its_slots_flags_that_no_user_list_names) {
    ASSERT_FALSE(internal_flags().empty());
    const Words offered = complete({"--"});
    for (const std::string& name : internal_flags()) {
        EXPECT_EQ(usage_text().find(name), std::string::npos) << name;
        EXPECT_EQ(offered.count(name), 0u) << name;
    }
}

TEST(DeviceNames, every_device_is_chosen_by_its_name_in_any_case_or_its_position_and_recorded_by_name) {
    for (const run::DeviceRow& row : run::device_table) {
        std::string lower(row.name);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::string position = std::to_string(run::position_of(row.device));
        for (const std::string& given : {std::string(row.name), lower, position}) {
            SCOPED_TRACE(given);
            std::string error;
            auto o = parse_command_line({"--device", given, "board.svf"}, run::RunOptions{}, error);
            ASSERT_TRUE(o.has_value()) << error;
            EXPECT_EQ(o->run.device, row.device);
            const auto record = testing::parse_json(result_json(*o, RunFacts{}));
            ASSERT_TRUE(record.has_value());
            EXPECT_EQ((*record)["device"].text, row.name);
        }
    }
}

}  // namespace
}  // namespace tapsmith::cli
