// ConsoleJamDialogs: the action list and the action request on the terminal.
#include "cli/console_jam_dialogs.hpp"

#include <charconv>
#include <string>

namespace tapsmith::cli {

namespace {

bool read_answer(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

std::optional<std::size_t> ConsoleJamDialogs::choose_action(const std::vector<std::string>& names) {
    std::fflush(stdout);
    if (!terminal_) {
        std::fprintf(out_,
                     "JAM / STAPL ACTIONS ...: the file has %zu actions and there is no terminal "
                     "to choose on (use --action NAME); cancelled\n",
                     names.size());
        return std::nullopt;
    }
    std::fputs("JAM / STAPL ACTIONS ...\nChoose what action to perform ... or hit cancel\n", out_);
    for (std::size_t i = 0; i < names.size(); ++i) std::fprintf(out_, "  %2zu  %s\n", i + 1, names[i].c_str());
    for (;;) {
        std::fprintf(out_, "Action number [1], 0 to cancel: ");
        std::fflush(out_);
        std::string line;
        if (!read_answer(in_, line)) return std::nullopt;
        if (line.empty()) return 0;
        if (line == "q" || line == "Q") return std::nullopt;
        std::size_t number = 0;
        const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
        if (error == std::errc() && end == line.data() + line.size() && number <= names.size()) {
            if (number == 0) return std::nullopt;
            return number - 1;
        }
        std::fprintf(out_, "Please type a number from 1 to %zu, or 0 to cancel.\n", names.size());
    }
}

std::optional<std::string> ConsoleJamDialogs::request_action() {
    std::fflush(stdout);
    if (!terminal_) {
        std::fputs(
            "JAM / STAPL ACTION REQUEST: the file has no ACTION line and there is no terminal "
            "to ask on (use --action NAME); cancelled\n",
            out_);
        return std::nullopt;
    }
    std::fputs("JAM / STAPL ACTION REQUEST\nENTER THE ACTION IN THE FILE TO EXECUTE: ", out_);
    std::fflush(out_);
    std::string line;
    if (!read_answer(in_, line) || line.empty()) return std::nullopt;
    return line;
}

}  // namespace tapsmith::cli
