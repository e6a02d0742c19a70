// The include map: every #include "..." of the source tree (src/ and drivers/) resolved to the
// file it names as the build finds it, the arrows between folders that they make, and what is
// wrong with them against the arrows a map allows.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tapsmith::testing {

// Each folder of the tree and the folders its files may include ("src/pass" ->
// {"src/jtag", ...}). A folder whose files include no other folder has an empty set.
using FolderMap = std::map<std::string, std::set<std::string>>;

// One #include "..." line of a source file.
struct Include {
    std::string file;  // the including file, relative to the root: "src/run/report_sink.hpp"
    int line = 0;
    std::string name;  // as written: "jtag/scan_mismatch.hpp"
    // The files it may name, relative to the root: one when it is found, none when it names no
    // file, more than one when it is a bare name that several driver folders hold.
    std::vector<std::string> targets;
};

// The folder of a file of the tree: its directory ("src/chain", "drivers/sim_adapter/server").
std::string folder_of(const std::string& file);

// The folders under root/src and root/drivers that hold source files (.c .cpp .h .hpp .def .in).
std::set<std::string> source_folders(const std::filesystem::path& root);

// Every #include "..." of those source files, in path order. A name is looked for as the build
// finds it: beside the including file, then below src/, then in the driver folders (every driver
// builds with the kit's and its neighbours' folders on its include path); a generated header by
// the template it is made from (version.hpp from version.hpp.in).
std::vector<Include> read_includes(const std::filesystem::path& root);

// What is wrong, one sentence a finding: an include that names no file or is ambiguous, a folder
// that is not on `map`, an include that makes an arrow `map` does not allow, an arrow of `map`
// that no include makes, the arrows of `map` running in a circle. Empty: the map is true.
std::vector<std::string> check_includes(const std::vector<Include>& includes, const std::set<std::string>& folders,
                                        const FolderMap& map);

// The folders of one circle of `map`'s arrows, the first again at the end ("src/a", "src/b",
// "src/a"); empty when the arrows run one way only.
std::vector<std::string> find_circle(const FolderMap& map);

// The arrows a text draws: each line "FOLDER -> FOLDER FOLDER ..." (folders under src/ or
// drivers/), continued on the lines below it that hold only folders. A folder drawn without an
// arrow to another has no line.
FolderMap arrows_drawn(const std::string& text);

}  // namespace tapsmith::testing
