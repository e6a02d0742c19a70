// A stand-in JAM/STAPL player for the runner's tests: it writes to the .out file what it was
// handed (file, action, port and speed) and what it would do, reading only the ACTION
// statements of the file, and every problem to the .err file. It carries out no JTAG operation,
// so that a runner test sees exactly what reached the player.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_player_abi.h"

namespace {

// Result codes, also written as the last line of the .out file.
enum ExitCode {
    exit_success = 0,
    exit_action_not_found = 1,
    exit_file_unreadable = 2,
    exit_bad_argument = 3,
    exit_output_not_written = 4
};

constexpr const char* tck_texts[] = {"6 Mhz.",   "3 Mhz.",   "2 Mhz.",   "1.5 Mhz.",
                                     "1.2 Mhz.", "1.0 Mhz.", "850 Khz.", "1 Khz."};

// ACTION statements longer than this are reported and left out; array data in other
// statements is skipped without being kept.
constexpr std::size_t max_statement_length = 64 * 1024;

struct Procedure {
    std::string name;
    std::string kind;  // "", "OPTIONAL" or "RECOMMENDED"
};

struct Action {
    std::string name;
    unsigned line = 0;
    std::vector<Procedure> procedures;
};

struct Reading {
    std::vector<Action> actions;
    std::vector<std::string> problems;
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool is_identifier_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Splits one statement (its text without the ';') into identifiers, strings and single
// punctuation characters.
std::vector<std::string> tokens_of(std::string_view text) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) <= ' ') {
            ++i;
        } else if (c == '"') {
            const std::size_t end = text.find('"', i + 1);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            tokens.emplace_back(text.substr(i, stop - i));
            i = stop;
        } else if (is_identifier_char(c)) {
            std::size_t end = i;
            while (end < text.size() && is_identifier_char(text[end])) ++end;
            tokens.emplace_back(text.substr(i, end - i));
            i = end;
        } else {
            tokens.emplace_back(1, c);
            ++i;
        }
    }
    return tokens;
}

// ACTION name ["description"] = procedure [OPTIONAL | RECOMMENDED], ... ;
void read_action(std::string_view text, unsigned line, Reading& reading) {
    const std::vector<std::string> t = tokens_of(text);
    const std::string where = "Line " + std::to_string(line) + ": ";
    if (t.size() < 2 || !is_identifier_char(t[1][0])) {
        reading.problems.push_back(where + "ACTION statement without an action name");
        return;
    }
    Action action{t[1], line, {}};
    std::size_t i = 2;
    if (i < t.size() && t[i][0] == '"') ++i;
    if (i >= t.size() || t[i] != "=") {
        reading.problems.push_back(where + "ACTION " + action.name + " has no '=' before its procedures");
        return;
    }
    ++i;
    while (i < t.size()) {
        if (!is_identifier_char(t[i][0])) {
            reading.problems.push_back(where + "ACTION " + action.name + ": unexpected \"" + t[i] + "\"");
            return;
        }
        Procedure procedure{t[i], {}};
        ++i;
        if (i < t.size() && (equal_ignoring_case(t[i], "OPTIONAL") || equal_ignoring_case(t[i], "RECOMMENDED"))) {
            procedure.kind = t[i];
            for (char& c : procedure.kind)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            ++i;
        }
        action.procedures.push_back(procedure);
        if (i < t.size()) {
            if (t[i] != ",") {
                reading.problems.push_back(where + "ACTION " + action.name + ": unexpected \"" + t[i] + "\"");
                return;
            }
            ++i;
        }
    }
    if (action.procedures.empty()) {
        reading.problems.push_back(where + "ACTION " + action.name + " names no procedure");
        return;
    }
    reading.actions.push_back(std::move(action));
}

// Reads the statements of the file: ' starts a comment to the end of the line, strings are
// in double quotes, ';' ends a statement. Only statements that begin with ACTION are kept.
bool read_file(const char* path, Reading& reading) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        reading.problems.push_back(std::string("Cannot open the JAM file ") + path + ": " + std::strerror(errno));
        return false;
    }
    std::string statement;
    bool too_long = false;
    bool in_comment = false, in_string = false;
    unsigned line = 1, statement_line = 1;
    auto end_statement = [&] {
        std::size_t start = 0;
        while (start < statement.size() && static_cast<unsigned char>(statement[start]) <= ' ') ++start;
        std::size_t end = start;
        while (end < statement.size() && is_identifier_char(statement[end])) ++end;
        if (equal_ignoring_case(std::string_view(statement).substr(start, end - start), "ACTION")) {
            if (too_long)
                reading.problems.push_back("Line " + std::to_string(statement_line) +
                                           ": ACTION statement too long, left out");
            else read_action(statement, statement_line, reading);
        }
        statement.clear();
        too_long = false;
    };
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        const char ch = static_cast<char>(c);
        if (ch == '\n') {
            ++line;
            in_comment = false;
        }
        if (in_comment) continue;
        if (!in_string && ch == '\'') {
            in_comment = true;
            continue;
        }
        if (!in_string && ch == ';') {
            end_statement();
            continue;
        }
        if (ch == '"') in_string = !in_string;
        if (statement.empty() && static_cast<unsigned char>(ch) <= ' ') continue;
        if (statement.empty()) statement_line = line;
        if (statement.size() < max_statement_length) statement.push_back(ch);
        else too_long = true;
    }
    const bool failed = std::ferror(file) != 0;
    const int saved = errno;
    std::fclose(file);
    if (failed) {
        reading.problems.push_back(std::string("Cannot read the JAM file ") + path + ": " + std::strerror(saved));
        return false;
    }
    return true;
}

// A 201-byte argument buffer holds at most 200 characters and its zero byte.
bool fits(const char* text) {
    return text != nullptr && ::memchr(text, '\0', TAPSMITH_JAM_PLAYER_BUFFER_SIZE) != nullptr;
}

bool write_lines(const char* path, const std::vector<std::string>& lines) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = true;
    for (const std::string& line : lines) {
        ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
        ok = ok && std::fwrite("\r\n", 1, 2, file) == 2;
    }
    return std::fclose(file) == 0 && ok;
}

int play(int port_char, int speed_index, const char* jam_path, const char* out_path, const char* err_path,
         const char* action_name) {
    std::vector<std::string> out, err;
    int code = exit_success;

    out.emplace_back("JAM/STAPL stand-in player: no JTAG operation is carried out");
    out.push_back(std::string("File:   ") + jam_path);
    out.push_back(std::string("Action: ") + action_name);
    if (port_char >= '0' && port_char <= '0' + 15) {
        out.push_back("Port:   USB " + std::to_string(port_char - '0') + " (port_char " + std::to_string(port_char) +
                      ")");
    } else {
        err.push_back("Port character " + std::to_string(port_char) + " names none of the ports USB 0 to USB 15");
        code = exit_bad_argument;
    }
    if (speed_index >= 1 && speed_index <= 8) {
        out.push_back(std::string("TCK:    ") + tck_texts[speed_index - 1] + " (speed_index " +
                      std::to_string(speed_index) + ")");
    } else {
        err.push_back("Speed index " + std::to_string(speed_index) + " names none of the TCK speeds 1 to 8");
        code = exit_bad_argument;
    }
    out.push_back(std::string("Output: ") + out_path + ", " + err_path);

    Reading reading;
    const bool read = read_file(jam_path, reading);
    err.insert(err.end(), reading.problems.begin(), reading.problems.end());
    const Action* chosen = nullptr;
    if (read) {
        for (const Action& a : reading.actions)
            if (chosen == nullptr && a.name == action_name) chosen = &a;
        // STAPL names do not depend on case; an exact match is preferred.
        for (const Action& a : reading.actions)
            if (chosen == nullptr && equal_ignoring_case(a.name, action_name)) chosen = &a;
    }
    if (!read) {
        code = exit_file_unreadable;
    } else if (chosen == nullptr) {
        std::string known;
        for (const Action& a : reading.actions) known += (known.empty() ? "" : ", ") + a.name;
        err.push_back(std::string("Action \"") + action_name + "\" is not defined in " + jam_path +
                      (known.empty() ? "; the file has no ACTION statement" : "; its actions are: " + known));
        if (code == exit_success) code = exit_action_not_found;
    } else if (code == exit_success) {
        out.push_back("ACTION " + chosen->name + " (line " + std::to_string(chosen->line) + ")");
        for (const Procedure& p : chosen->procedures) {
            // OPTIONAL procedures run only when asked for; the stand-in is never asked.
            if (p.kind == "OPTIONAL") out.push_back("  skipped " + p.name + " (OPTIONAL)");
            else out.push_back("  called  " + p.name + (p.kind.empty() ? "" : " (" + p.kind + ")"));
        }
    }
    static constexpr const char* code_texts[] = {"Success", "Action not found", "JAM file not readable", "Bad argument",
                                                 "Output not written"};
    out.push_back("Exit code " + std::to_string(code) + ": " + code_texts[code]);

    const bool err_written = write_lines(err_path, err);
    const bool out_written = write_lines(out_path, out);
    return err_written && out_written ? code : exit_output_not_written;
}

}  // namespace

extern "C" int JAMPlayer(int port_char, int speed_index, char* jam_path, char* out_path, char* err_path,
                         char* action_name, int) {
    if (!fits(jam_path) || !fits(out_path) || !fits(err_path) || !fits(action_name)) return exit_bad_argument;
    try {
        return play(port_char, speed_index, jam_path, out_path, err_path, action_name);
    } catch (...) {
        return exit_output_not_written;
    }
}
