// Helpers for the statement tests: error messages and statistics out of a report, and a
// fixture whose passes write the log "scanhand.log" into the test's own folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "support/player_fixture.hpp"

namespace tapsmith::testing {

// The messages of the error lines ("Line", the number, two blanks, the keyword padded to
// column 20), in report order.
inline std::vector<std::string> error_messages(const std::vector<std::string>& report) {
    static const std::regex error_line("^Line +[0-9]+  ");
    std::vector<std::string> messages;
    for (const std::string& line : report)
        if (line.size() >= 20 && std::regex_search(line, error_line)) messages.push_back(line.substr(20));
    return messages;
}

// The number behind a statistics label ("Commands: ", "Lines:    ", "Errors:   ") of the
// last pass in the report; -1 when there is none.
inline long statistic(const std::vector<std::string>& report, const std::string& label) {
    for (auto it = report.rbegin(); it != report.rend(); ++it)
        if (it->rfind(label, 0) == 0) return std::stol(it->substr(label.size()));
    return -1;
}

// "\n" line ends turned into "\r\n".
inline std::string with_cr_lf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class LoggingPlayerFixture : public PlayerFixture {
protected:
    LoggingPlayerFixture() : previous_dir_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_);
        host.opts.logging = true;
    }
    ~LoggingPlayerFixture() override { std::filesystem::current_path(previous_dir_); }

    // The lines of the log the last pass wrote, without their CR LF.
    std::vector<std::string> log_lines() const {
        std::ifstream in(dir_ / "scanhand.log", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        if (start < text.size()) lines.push_back(text.substr(start));
        return lines;
    }

    // The handlers' log entries that begin with `prefix`, in order. An entry starts a line of
    // its own, or follows the tokens echoed on it when its statement has not ended.
    std::vector<std::string> log_entries(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : log_lines()) {
            const std::size_t at = line.find(prefix);
            if (at == 0 || (at != std::string::npos && line[at - 1] == ' ')) found.push_back(line.substr(at));
        }
        return found;
    }

private:
    std::filesystem::path previous_dir_;
};

}  // namespace tapsmith::testing
