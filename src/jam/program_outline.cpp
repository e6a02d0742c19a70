// ProgramOutline: the file read whole and parsed once; the switches of an action's procedures.
#include "jam/program_outline.hpp"

#include <algorithm>

#include "platform/files.hpp"

namespace tapsmith::jam {

namespace {

bool same_name(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool holds(const std::vector<std::string>& names, std::string_view name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, name); });
}

void remove_name(std::vector<std::string>& names, std::string_view name) {
    std::erase_if(names, [&](const std::string& n) { return same_name(n, name); });
}

}  // namespace

std::optional<ProgramOutline> read_program_outline(const std::string& path, std::string& problem) {
    std::string text;
    if (!platform::read_regular_file(path, max_outline_file_size, text, problem)) return std::nullopt;
    stapl::Player player;
    stapl::Diagnostic error;
    if (!player.load(text, error)) {
        problem = path + ": line " + std::to_string(error.line) + ": " + error.text;
        return std::nullopt;
    }
    return ProgramOutline{player.dialect(), player.actions(), player.notes()};
}

std::optional<stapl::Dialect> read_dialect(const std::string& path, std::string& problem) {
    std::string text;
    if (!platform::read_regular_file(path, max_outline_file_size, text, problem)) return std::nullopt;
    return stapl::dialect_of(text);
}

const stapl::ActionInfo* find_action(const ProgramOutline& outline, std::string_view name) {
    for (const stapl::ActionInfo& action : outline.actions)
        if (same_name(action.name, name)) return &action;
    return nullptr;
}

std::vector<ProcedureSwitch> switches_of(const stapl::ActionInfo& action, const std::vector<std::string>& enable,
                                         const std::vector<std::string>& disable) {
    std::vector<ProcedureSwitch> switches;
    for (const stapl::ActionProcedure& procedure : action.procedures) {
        if (procedure.kind == stapl::ActionProcedure::Kind::Plain) continue;
        const bool recommended = procedure.kind == stapl::ActionProcedure::Kind::Recommended;
        const bool on = recommended ? !holds(disable, procedure.name) : holds(enable, procedure.name);
        switches.push_back({procedure.name, recommended, on});
    }
    return switches;
}

void apply_switches(const std::vector<ProcedureSwitch>& switches, std::vector<std::string>& enable,
                    std::vector<std::string>& disable) {
    for (const ProcedureSwitch& s : switches) {
        remove_name(enable, s.name);
        remove_name(disable, s.name);
        if (s.recommended && !s.on) disable.push_back(s.name);
        if (!s.recommended && s.on) enable.push_back(s.name);
    }
}

std::string_view kind_word(stapl::ActionProcedure::Kind kind) {
    switch (kind) {
    case stapl::ActionProcedure::Kind::Recommended: return "RECOMMENDED";
    case stapl::ActionProcedure::Kind::Optional: return "OPTIONAL";
    case stapl::ActionProcedure::Kind::Plain: break;
    }
    return "PLAIN";
}

}  // namespace tapsmith::jam
