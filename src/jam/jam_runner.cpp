// JAM/STAPL runner: action lines, the action choice, the player call and its output.
#include "jam/jam_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/dynamic_library.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

namespace tapsmith::jam {

namespace {

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Closes a stdio file on every way out.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~OpenFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return file_; }

private:
    std::FILE* file_;
};

void fill(std::array<char, TAPSMITH_JAM_PLAYER_BUFFER_SIZE>& buffer, const std::string& text) {
    buffer.fill('\0');
    std::copy_n(text.data(), std::min(text.size(), buffer.size() - 1), buffer.begin());
}

std::string text_of(const std::array<char, TAPSMITH_JAM_PLAYER_BUFFER_SIZE>& buffer) {
    // The player may have written to the buffer; its last byte is never read as text.
    const char* end = std::find(buffer.begin(), buffer.end() - 1, '\0');
    return std::string(buffer.begin(), end);
}

}  // namespace

std::string_view trim_blanks_and_controls(std::string_view line) {
    while (!line.empty() && is_blank_or_control(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank_or_control(line.back())) line.remove_suffix(1);
    return line;
}

std::string action_name_of(std::string_view line) {
    std::size_t position = 6;  // the seventh character, just after A C T I O N
    if (position >= line.size()) return {};
    while (position + 1 < line.size() && (line[position] == ' ' || line[position] == '\t')) ++position;
    std::size_t end = position;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return std::string(line.substr(position, end - position));
}

void scan_action_lines(const std::string& path,
                       const std::function<void(std::string_view line, std::string_view name)>& on_action) {
    OpenFile file(path);
    if (file.get() == nullptr) throw IoError("Cannot open " + path + ": " + std::strerror(errno));

    static constexpr char prefix[] = "ACTI";
    enum class At { LineStart, Prefix, ActionLine, OtherLine };
    At at = At::LineStart;
    std::size_t matched = 0;
    std::string line;
    auto end_line = [&] {
        if (at == At::ActionLine) {
            const std::string_view trimmed = trim_blanks_and_controls(line);
            on_action(trimmed, action_name_of(trimmed));
        }
        at = At::LineStart;
        matched = 0;
        line.clear();
    };

    // Only lines that begin with ACTI are collected, so a file of endless other lines costs
    // no memory.
    for (int c = std::getc(file.get()); c != EOF; c = std::getc(file.get())) {
        const char ch = static_cast<char>(c);
        if (ch == '\n' || ch == '\r') {
            end_line();
            continue;
        }
        switch (at) {
        case At::LineStart:
            if (is_blank_or_control(ch)) break;
            at = At::Prefix;
            [[fallthrough]];
        case At::Prefix:
            if (upper(ch) != prefix[matched]) {
                at = At::OtherLine;
                break;
            }
            line.push_back(ch);
            if (++matched == 4) at = At::ActionLine;
            break;
        case At::ActionLine: line.push_back(ch); break;
        case At::OtherLine: break;
        }
    }
    if (std::ferror(file.get()) != 0) throw IoError("Cannot read " + path + ": " + std::strerror(errno));
    end_line();
}

int port_char_for(int port_index) { return '0' + port_index; }

int speed_index_for(run::TckSpeed tck) { return run::position_of(tck) + 1; }

JamRunner::JamRunner(run::FrontEnd& host, JamDialogs& dialogs, std::string library_name)
    : host_(host), dialogs_(dialogs), library_name_(std::move(library_name)) {}

bool JamRunner::refuse_if_unfit(std::string_view what, const std::string& text) {
    std::string why;
    if (text.size() > max_buffer_text) why = " is longer than 200 characters";
    else if (text.find('\0') != std::string::npos) why = " contains a zero byte";
    else return false;
    host_.show_message(run::MessageKind::Error, std::string(what) + why + "; the JAM Player was not called: " + text);
    return true;
}

std::optional<std::size_t> JamRunner::copy_text_lines(const Buffer& name_buffer, std::string& problem) {
    const std::string path = text_of(name_buffer);
    OpenFile file(path);
    if (file.get() == nullptr) {
        problem = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::size_t count = 0;
    bool in_line = false;
    line_.clear();
    for (int c = std::getc(file.get()); c != EOF; c = std::getc(file.get())) {
        if (c == '\r' || c == '\n') {
            if (c == '\r') {
                const int next = std::getc(file.get());
                if (next != '\n' && next != EOF) std::ungetc(next, file.get());
            }
            host_.report_line(line_);
            ++count;
            line_.clear();
            in_line = false;
            continue;
        }
        line_.push_back(static_cast<char>(c));
        in_line = true;
    }
    if (std::ferror(file.get()) != 0) {
        problem = path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (in_line) {
        host_.report_line(line_);
        ++count;
    }
    return count;
}

JamRunResult JamRunner::do_jam_file(const std::optional<std::string>& given_action, const JamRequestOptions& request) {
    static_cast<void>(request);
    const std::string file_name = host_.options().file_name;
    if (!platform::file_exists(file_name)) {
        host_.show_message(run::MessageKind::Error, std::string(no_such_file_text) + file_name);
        return {JamOutcome::FileMissing};
    }
    // A path that does not fit its buffer is refused before the report changes: cutting it
    // would have the player read or write some other file.
    const std::string out_name = with_extension(file_name, ".out");
    const std::string err_name = with_extension(file_name, ".err");
    if (refuse_if_unfit("The JAM file's path", file_name) ||
        refuse_if_unfit("The path of the JAM Player's .out file", out_name) ||
        refuse_if_unfit("The path of the JAM Player's .err file", err_name))
        return {JamOutcome::Refused};

    host_.clear_report();
    host_.repaint();
    action_names_.clear();
    scan_action_lines(file_name, [this](std::string_view line, std::string_view name) {
        host_.report_line(line);
        action_names_.emplace_back(name);
    });
    host_.report_line(separator_line);

    std::string action;
    if (given_action) {
        action = *given_action;
    } else if (action_names_.size() == 1) {
        action = action_names_.front();
    } else {
        std::optional<std::string> chosen;
        if (action_names_.empty()) {
            chosen = dialogs_.request_action();
        } else if (const auto index = dialogs_.choose_action(action_names_); index && *index < action_names_.size()) {
            chosen = action_names_[*index];
        }
        if (!chosen) {
            host_.report_line(aborting_line);
            return {JamOutcome::Aborted};
        }
        action = std::move(*chosen);
    }
    if (refuse_if_unfit("The action name", action)) return {JamOutcome::Refused};

    fill(action_name_, action);
    host_.report_line(std::string(running_prefix) + action);
    host_.report_line("");
    fill(jam_path_, file_name);
    fill(out_path_, out_name);
    fill(err_path_, err_name);
    const int port_char = port_char_for(host_.options().port);
    const int speed_index = speed_index_for(host_.options().tck);

    {
        const platform::DynamicLibrary library(library_name_);
        if (!library.is_loaded()) {
            host_.show_message(run::MessageKind::Error, loading_failed_text);
            return {JamOutcome::PlayerNotLoaded};
        }
        // POSIX guarantees that a function's address survives the trip through void*.
        const auto entry = reinterpret_cast<JamPlayerEntry>(library.symbol(TAPSMITH_JAM_PLAYER_ENTRY_NAME));
        if (entry == nullptr) {
            host_.show_message(run::MessageKind::Error, entry_missing_text);
            return {JamOutcome::EntryPointMissing};
        }
        entry(port_char, speed_index, jam_path_.data(), out_path_.data(), err_path_.data(), action_name_.data(), 1);
    }

    // Both files are copied even when one of them is missing; one message then names every
    // file that could not be read, and the report keeps what was copied.
    JamRunResult result{JamOutcome::Ran};
    std::string err_problem, out_problem;
    const auto err_lines = copy_text_lines(err_path_, err_problem);
    host_.report_line(separator_line);
    const auto out_lines = copy_text_lines(out_path_, out_problem);
    result.err_line_count = err_lines.value_or(0);
    if (!err_lines || !out_lines) {
        std::string text = "Cannot read the JAM Player's output: ";
        text += !err_lines ? err_problem : out_problem;
        if (!err_lines && !out_lines) text += "; " + out_problem;
        host_.show_message(run::MessageKind::Error, text);
        result.outcome = JamOutcome::OutputUnreadable;
    }
    return result;
}

}  // namespace tapsmith::jam
