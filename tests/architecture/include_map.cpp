// The include map: reading the includes of the tree and checking them against a map.
#include "include_map.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace tapsmith::testing {

namespace fs = std::filesystem;

namespace {

// The two trees whose folders the map covers.
constexpr const char* trees[] = {"src", "drivers"};

bool is_source(const fs::path& path) {
    static const std::set<std::string> extensions = {".c", ".cpp", ".h", ".hpp", ".def", ".in"};
    return extensions.count(path.extension().string()) != 0;
}

std::vector<std::string> source_files(const fs::path& root) {
    std::vector<std::string> files;
    for (const char* tree : trees) {
        if (!fs::is_directory(root / tree)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / tree)) {
            if (entry.is_regular_file() && is_source(entry.path()))
                files.push_back(entry.path().lexically_relative(root).generic_string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// `name` looked for as the build looks for it, relative to the root; see read_includes.
std::vector<std::string> find_named(const fs::path& root, const std::string& file, const std::string& name,
                                    const std::set<std::string>& driver_folders) {
    const auto found = [&root](const fs::path& relative) {
        return fs::is_regular_file(root / relative) ? relative.lexically_normal().generic_string() : std::string();
    };
    if (std::string beside = found(fs::path(folder_of(file)) / name); !beside.empty()) return {beside};
    if (std::string in_src = found(fs::path("src") / name); !in_src.empty()) return {in_src};
    std::vector<std::string> in_drivers;
    for (const std::string& folder : driver_folders) {
        if (std::string there = found(fs::path(folder) / name); !there.empty()) in_drivers.push_back(there);
    }
    return in_drivers;
}

// One sentence of the form "a -> b -> c".
std::string joined(const std::vector<std::string>& folders, const char* between) {
    std::string text;
    for (const std::string& folder : folders) text += (text.empty() ? "" : between) + folder;
    return text;
}

bool is_folder_token(const std::string& token) {
    static const std::regex folder(R"((src|drivers)(/[A-Za-z0-9_]+)+)");
    return std::regex_match(token, folder);
}

}  // namespace

std::string folder_of(const std::string& file) { return fs::path(file).parent_path().generic_string(); }

std::set<std::string> source_folders(const fs::path& root) {
    std::set<std::string> folders;
    for (const std::string& file : source_files(root)) folders.insert(folder_of(file));
    return folders;
}

std::vector<Include> read_includes(const fs::path& root) {
    static const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::set<std::string> driver_folders;
    for (const std::string& folder : source_folders(root)) {
        if (folder.rfind("drivers/", 0) == 0) driver_folders.insert(folder);
    }
    std::vector<Include> includes;
    for (const std::string& file : source_files(root)) {
        std::ifstream in(root / file);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            std::smatch match;
            if (!std::regex_search(text, match, include_line)) continue;
            Include include{file, number, match[1].str(), {}};
            include.targets = find_named(root, file, include.name, driver_folders);
            if (include.targets.empty()) include.targets = find_named(root, file, include.name + ".in", driver_folders);
            includes.push_back(std::move(include));
        }
    }
    return includes;
}

std::vector<std::string> check_includes(const std::vector<Include>& includes, const std::set<std::string>& folders,
                                        const FolderMap& map) {
    std::vector<std::string> findings;
    for (const std::string& folder : folders) {
        if (map.count(folder) == 0) findings.push_back(folder + " is not on the map");
    }
    for (const auto& [folder, to] : map) {
        if (folders.count(folder) == 0) findings.push_back("the map's " + folder + " holds no source file");
    }
    std::set<std::pair<std::string, std::string>> made;
    for (const Include& include : includes) {
        const std::string where = include.file + ":" + std::to_string(include.line) + ": \"" + include.name + "\"";
        if (include.targets.empty()) {
            findings.push_back(where + " names no file");
            continue;
        }
        if (include.targets.size() > 1) {
            findings.push_back(where + " may be any of " + joined(include.targets, ", ") + ": name its folder");
            continue;
        }
        const std::string from = folder_of(include.file);
        const std::string to = folder_of(include.targets.front());
        if (from == to) continue;
        made.emplace(from, to);
        const auto allowed = map.find(from);
        if (allowed != map.end() && allowed->second.count(to) == 0)
            findings.push_back(where + " makes the arrow " + from + " -> " + to + ", which is not on the map");
    }
    for (const auto& [from, to_set] : map) {
        for (const std::string& to : to_set) {
            if (made.count({from, to}) == 0)
                findings.push_back("no include makes the map's arrow " + from + " -> " + to);
        }
    }
    if (const std::vector<std::string> circle = find_circle(map); !circle.empty())
        findings.push_back("the map's arrows run in a circle: " + joined(circle, " -> "));
    return findings;
}

std::vector<std::string> find_circle(const FolderMap& map) {
    enum class Mark { Unseen, OnPath, Done };
    std::map<std::string, Mark> marks;
    std::vector<std::string> path;
    std::vector<std::string> circle;
    const std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
        Mark& mark = marks[folder];
        if (mark == Mark::Done) return false;
        if (mark == Mark::OnPath) {
            circle.assign(std::find(path.begin(), path.end(), folder), path.end());
            circle.push_back(folder);
            return true;
        }
        mark = Mark::OnPath;
        path.push_back(folder);
        if (const auto arrows = map.find(folder); arrows != map.end()) {
            for (const std::string& to : arrows->second) {
                if (visit(to)) return true;
            }
        }
        path.pop_back();
        marks[folder] = Mark::Done;
        return false;
    };
    for (const auto& [folder, to] : map) {
        if (visit(folder)) return circle;
    }
    return {};
}

FolderMap arrows_drawn(const std::string& text) {
    FolderMap drawn;
    std::istringstream lines(text);
    std::string line;
    std::string current;  // the folder whose arrows the line may continue
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string token; words >> token;) tokens.push_back(token);
        const bool starts = tokens.size() >= 2 && is_folder_token(tokens[0]) && tokens[1] == "->";
        const bool continues =
            !current.empty() && !tokens.empty() && std::all_of(tokens.begin(), tokens.end(), is_folder_token);
        if (!starts && !continues) {
            current.clear();
            continue;
        }
        std::size_t first = 0;
        if (starts) {
            current = tokens[0];
            first = 2;
        }
        for (std::size_t k = first; k < tokens.size(); ++k) {
            if (!is_folder_token(tokens[k])) break;
            drawn[current].insert(tokens[k]);
        }
    }
    return drawn;
}

}  // namespace tapsmith::testing
