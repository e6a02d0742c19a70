// The Variables field: the items split and each checked before a run, so that a typing slip is
// told before the player starts rather than found in its .err file.
#include "gui/jam_variables.hpp"

#include <cctype>

#include "stapl/player.hpp"

namespace tapsmith::gui {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

// A STAPL identifier: a letter or _, then letters, digits and _.
bool is_variable_name(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())) != 0) return false;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') return false;
    return true;
}

}  // namespace

std::vector<std::string> parse_variables(std::string_view text, std::string& problem) {
    problem.clear();
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at < text.size()) {
        if (is_separator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        const std::string_view item = text.substr(at, end - at);
        at = end;
        const std::string quoted = "Variables: \"" + std::string(item) + "\" ";
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            problem = quoted + "is no NAME=VALUE item (items are separated by blanks or commas)";
        } else if (!is_variable_name(item.substr(0, eq))) {
            problem = quoted + "does not begin with a variable name (a letter or _, then letters, digits and _)";
        } else if (!stapl::parse_define(item)) {
            problem = quoted + "has no number for its value (decimal, or $ and hex digits, at most 32 bits)";
        }
        if (!problem.empty()) return {};
        items.emplace_back(item);
    }
    return items;
}

}  // namespace tapsmith::gui
