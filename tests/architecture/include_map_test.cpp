// The map of the tree: every include of src/ and drivers/ runs along an arrow of the map below,
// the map's arrows run one way, and docs/architecture.md names every folder and draws the same
// arrows. A new arrow is a decision: put it here and in the document, below the folders it uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "include_map.hpp"
#include "support/sim_environment.hpp"

namespace tapsmith::testing {
namespace {

// Each folder and the folders its files include.
const FolderMap the_map = {
    {"src/platform", {}},
    {"src/run", {"src/platform"}},
    {"src/settings", {"src/platform", "src/run"}},
    {"src/stapl", {"src/jtag_io"}},
    {"src/jam", {"src/platform", "src/run", "src/stapl"}},
    {"src/jtag_io", {"src/platform", "src/run"}},
    {"src/jtag", {"src/jtag_io", "src/platform"}},
    {"src/chain", {"src/jtag", "src/jtag_io", "src/platform"}},
    {"src/stapl_play", {"src/chain", "src/jtag", "src/jtag_io", "src/platform", "src/run", "src/stapl"}},
    {"src/pass", {"src/jtag", "src/jtag_io", "src/platform", "src/run"}},
    {"src/svf_player", {"src/chain", "src/jtag", "src/jtag_io", "src/pass", "src/platform", "src/run"}},
    {"src/xsvf_player", {"src/chain", "src/jtag", "src/jtag_io", "src/pass", "src/platform", "src/run"}},
    {"src/players", {"src/jtag_io", "src/pass", "src/platform", "src/run", "src/svf_player", "src/xsvf_player"}},
    {"src/command_line", {"src/chain", "src/jtag_io", "src/platform", "src/run"}},
    {"src/production", {"src/chain", "src/command_line", "src/jtag", "src/platform", "src/run", "src/svf_player"}},
    {"src/cli",
     {"src/chain", "src/command_line", "src/jam", "src/jtag_io", "src/pass", "src/platform", "src/players",
      "src/production", "src/run", "src/settings", "src/svf_player"}},
    {"src/gui",
     {"src/chain", "src/jam", "src/jtag", "src/jtag_io", "src/pass", "src/platform", "src/players", "src/run",
      "src/settings", "src/stapl", "src/svf_player"}},
    {"drivers/common", {"src/jtag_io", "src/platform"}},
    {"drivers/usb", {"drivers/common", "src/jtag_io"}},
    {"drivers/network", {"drivers/common", "src/jtag_io", "src/platform"}},
    {"drivers/ftdi", {"drivers/common", "drivers/usb", "src/jtag_io"}},
    {"drivers/usbblaster", {"drivers/common", "drivers/usb", "src/jtag_io"}},
    {"drivers/cmsis_dap", {"drivers/common", "drivers/network", "drivers/usb", "src/jtag_io"}},
    {"drivers/sim_adapter", {"drivers/common", "drivers/network", "src/jtag_io", "src/platform"}},
    {"drivers/sim_adapter/server",
     {"drivers/cmsis_dap", "drivers/common", "drivers/network", "drivers/sim_adapter", "src/platform"}},
    {"drivers/jam_player", {"src/jam", "src/stapl_play"}},
};

std::string lines_of(const std::vector<std::string>& findings) {
    std::string text;
    for (const std::string& finding : findings) text += finding + "\n";
    return text;
}

std::string read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The map without its folders that include no other.
FolderMap arrows_of(const FolderMap& map) {
    FolderMap arrows;
    for (const auto& [folder, to] : map) {
        if (!to.empty()) arrows.emplace(folder, to);
    }
    return arrows;
}

TEST(IncludeMap, every_include_of_the_tree_runs_along_an_arrow_of_the_map) {
    const std::filesystem::path root = TAPSMITH_SOURCE_DIR;
    const std::vector<Include> includes = read_includes(root);
    // the reader found the tree: the core alone has hundreds of includes
    ASSERT_GT(includes.size(), 300u);
    const std::vector<std::string> findings = check_includes(includes, source_folders(root), the_map);
    EXPECT_TRUE(findings.empty()) << lines_of(findings);
}

TEST(IncludeMap, the_architecture_document_names_every_folder_and_draws_the_maps_arrows) {
    const std::filesystem::path root = TAPSMITH_SOURCE_DIR;
    const std::string document = read_whole(root / "docs/architecture.md");
    ASSERT_FALSE(document.empty());
    for (const auto& [folder, to] : the_map) {
        // named as itself, not as the start of a longer folder's name
        bool named = false;
        for (std::size_t at = document.find(folder); at != std::string::npos && !named;
             at = document.find(folder, at + 1)) {
            const std::size_t end = at + folder.size();
            const bool longer = end < document.size() && (std::isalnum(static_cast<unsigned char>(document[end])) ||
                                                          document[end] == '_' || document[end] == '/');
            named = !longer;
        }
        EXPECT_TRUE(named) << folder << " is not named in docs/architecture.md";
    }
    const FolderMap drawn = arrows_drawn(document);
    EXPECT_EQ(drawn, arrows_of(the_map)) << "docs/architecture.md draws other arrows than the map of this test";
}

// ---- The checker itself, on small trees --------------------------------------------------------

struct CheckCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path below the root, text
    FolderMap map;
    std::vector<std::string> findings;
};

const CheckCase check_cases[] = {
    {"an include beside its file or by its own folder makes no arrow",
     {{"src/a/x.hpp", "#include \"y.hpp\"\n"}, {"src/a/y.hpp", ""}, {"src/a/z.cpp", "#include \"a/x.hpp\"\n"}},
     {{"src/a", {}}},
     {}},
    {"an include back up against the arrows is refused at its line",
     {{"src/low/l.hpp", "#include <vector>\n  #  include \"high/h.hpp\"\n"},
      {"src/high/h.hpp", "#include \"low/l.hpp\"\n"}},
     {{"src/high", {"src/low"}}, {"src/low", {}}},
     {"src/low/l.hpp:2: \"high/h.hpp\" makes the arrow src/low -> src/high, which is not on the map"}},
    {"a driver's bare name is found in the kit's folder",
     {{"drivers/kit/link.hpp", ""}, {"drivers/usb/d.cpp", "#include \"link.hpp\"\n"}},
     {{"drivers/kit", {}}, {"drivers/usb", {"drivers/kit"}}},
     {}},
    {"a bare name that two driver folders hold is refused",
     {{"drivers/a/bits.hpp", ""}, {"drivers/b/bits.hpp", ""}, {"drivers/c/c.cpp", "#include \"bits.hpp\"\n"}},
     {{"drivers/a", {}}, {"drivers/b", {}}, {"drivers/c", {}}},
     {"drivers/c/c.cpp:1: \"bits.hpp\" may be any of drivers/a/bits.hpp, drivers/b/bits.hpp: name its folder"}},
    {"an include that names no file is refused",
     {{"src/a/x.cpp", "#include \"gone.hpp\"\n"}},
     {{"src/a", {}}},
     {"src/a/x.cpp:1: \"gone.hpp\" names no file"}},
    {"a generated header is found by its template",
     {{"src/p/version.hpp.in", ""}, {"src/a/x.cpp", "#include \"p/version.hpp\"\n"}},
     {{"src/a", {"src/p"}}, {"src/p", {}}},
     {}},
    {"a folder off the map is refused, and a map folder with no file",
     {{"src/new/n.cpp", ""}},
     {{"src/gone", {}}},
     {"src/new is not on the map", "the map's src/gone holds no source file"}},
    {"an arrow of the map that no include makes is refused",
     {{"src/a/x.cpp", ""}, {"src/b/y.cpp", ""}},
     {{"src/a", {"src/b"}}, {"src/b", {}}},
     {"no include makes the map's arrow src/a -> src/b"}},
    {"a map whose arrows run in a circle is refused",
     {{"src/a/x.hpp", "#include \"b/y.hpp\"\n"}, {"src/b/y.hpp", "#include \"a/x.hpp\"\n"}},
     {{"src/a", {"src/b"}}, {"src/b", {"src/a"}}},
     {"the map's arrows run in a circle: src/a -> src/b -> src/a"}},
};

TEST(IncludeMap, the_checker_finds_what_is_wrong) {
    ScratchFolder scratch;
    int tree = 0;
    for (const CheckCase& c : check_cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path root = scratch.path() / std::to_string(tree++);
        for (const auto& [path, text] : c.files) {
            std::filesystem::create_directories((root / path).parent_path());
            std::ofstream(root / path, std::ios::binary) << text;
        }
        EXPECT_EQ(check_includes(read_includes(root), source_folders(root), c.map), c.findings);
    }
}

TEST(IncludeMap, the_arrows_a_text_draws) {
    const std::string text =
        "The folders:\n"
        "\n"
        "    src/a      -> src/b src/c\n"
        "                  src/d\n"
        "    src/b      -> src/c\n"
        "prose that names src/x -> src/y is no arrow\n"
        "    src/e      ->\n";
    const FolderMap expected = {{"src/a", {"src/b", "src/c", "src/d"}}, {"src/b", {"src/c"}}};
    EXPECT_EQ(arrows_drawn(text), expected);
}

}  // namespace
}  // namespace tapsmith::testing
