// JAM/STAPL runner: action lines, the action choice, the player call and its output.
#include "jam/jam_runner.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <utility>

#include "jam/program_outline.hpp"
#include "platform/dynamic_library.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/install_layout.hpp"
#include "platform/io_error.hpp"
#include "run/device_table.hpp"
#include "run/run_options.hpp"

namespace tapsmith::jam {

namespace {

// Removes the regular file at `path`, unless it is the program file itself (a JAM file named
// board.out) or something else than a regular file.
void remove_stale_output(const std::string& path, const std::string& program) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return;
    if (path == program || fs::equivalent(path, program, error)) return;
    fs::remove(path, error);
}

bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Closes a stdio file on every way out.
// Only a regular file is opened: a FIFO in the place of the program or an output file would hold
// the run for good.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) {
        const int fd = platform::open_regular_file(path, platform::OpenFor::Reading, problem_);
        if (fd >= 0 && (file_ = platform::open_file_stream(fd, "rb")) == nullptr) {
            problem_ = path + ": " + std::strerror(errno);
            platform::close_file(fd);
        }
    }
    ~OpenFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    std::FILE* get() const { return file_; }
    // "<path>: <why>" when the file could not be opened.
    const std::string& problem() const { return problem_; }

private:
    std::FILE* file_ = nullptr;
    std::string problem_;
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

// A text the player wrote into a buffer of `size` bytes: up to its zero byte, never past the
// buffer's last byte.
std::string bounded_text(const char* text, std::size_t size) {
    const char* end = std::find(text, text + size - 1, '\0');
    return std::string(text, end);
}

std::vector<const char*> c_texts(const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    return pointers;
}

// What the callbacks of one request reach. A callback never lets an exception into the player:
// the first one is kept, the run is asked to stop, and it is thrown again after the call.
struct CallContext {
    run::FrontEnd& host;
    const bool* abort_requested;
    JamRunResult& result;
    bool live_in_report = false;
    std::exception_ptr failure{};
};

template <typename Work>
void guarded(void* context, Work&& work) noexcept {
    auto& c = *static_cast<CallContext*>(context);
    if (c.failure) return;
    try {
        work(c);
    } catch (...) {
        c.failure = std::current_exception();
    }
}

void on_line(void* context, int which, const char* line, std::size_t length) {
    static_cast<void>(which);  // both files' lines are shown alike, in the order they come
    guarded(context, [&](CallContext& c) {
        if (c.host.live_line(line != nullptr ? std::string_view(line, length) : std::string_view()))
            c.live_in_report = true;
        c.host.poll_events();
    });
}

void on_progress(void* context, std::uint32_t percent) {
    guarded(context, [&](CallContext& c) {
        c.host.progress_set_position(std::min<std::uint32_t>(percent, 100));
        c.host.poll_events();
    });
}

void on_export(void* context, const char* key, const char* value) {
    guarded(context, [&](CallContext& c) {
        if (c.result.exports.size() >= max_kept_exports) {
            ++c.result.exports_dropped;
            return;
        }
        c.result.exports.push_back({key != nullptr ? key : "", value != nullptr ? value : ""});
    });
}

int should_abort(void* context) {
    bool stop = false;
    guarded(context, [&](CallContext& c) {
        c.host.poll_events();
        stop = c.abort_requested != nullptr && *c.abort_requested;
    });
    return stop || static_cast<CallContext*>(context)->failure ? 1 : 0;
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
    if (file.get() == nullptr) throw IoError("Cannot open " + file.problem());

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

bool JamRunner::refuse_if_special(std::string_view what, const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_type type = fs::status(path, error).type();
    const char* kind = type == fs::file_type::fifo        ? "a FIFO"
                       : type == fs::file_type::socket    ? "a socket"
                       : type == fs::file_type::character ? "a character device"
                       : type == fs::file_type::block     ? "a block device"
                                                          : nullptr;
    if (kind == nullptr) return false;
    // A player opening it would wait for a reader for good, or write into the device.
    host_.show_message(run::MessageKind::Error, std::string(what) + " is " + kind +
                                                    ", not a regular file; the JAM Player was not called: " + path);
    return true;
}

std::optional<std::size_t> JamRunner::copy_text_lines(const Buffer& name_buffer, std::string& problem) {
    const std::string path = text_of(name_buffer);
    OpenFile file(path);
    if (file.get() == nullptr) {
        problem = file.problem();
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

std::string JamRunner::driver_library_path(run::Device device) {
    const run::DeviceRow* row = run::device_row(device);
    if (row == nullptr) return {};
    const std::string file(row->library);
    const std::string folder = platform::executable_folder();
    if (folder.empty()) return file;
    const std::string found = platform::find_library(folder, file);
    return found.empty() ? folder + "/" + file : found;
}

std::optional<std::string> JamRunner::choose(const std::string& file_name,
                                             const std::optional<std::string>& given_action, bool switches,
                                             JamRunResult& result) {
    if (given_action) return *given_action;
    if (action_names_.size() == 1) return action_names_.front();
    std::optional<std::string> chosen;
    if (action_names_.empty()) {
        // A Jam 1.x file has no actions and runs from its top: a player that takes the request
        // is asked for none. The first entry point always gets the name typed, as ever.
        std::string ignored;
        const auto dialect = switches ? read_dialect(file_name, ignored) : std::nullopt;
        if (dialect && *dialect == stapl::Dialect::Jam1) return std::string();
        chosen = dialogs_.request_action();
    } else {
        if (switches) {
            // A file the reader refuses offers no switches; the player reports its fault.
            const ProgramOutline* outline = this->outline(file_name);
            std::vector<std::vector<ProcedureSwitch>> per_action(action_names_.size());
            for (std::size_t k = 0; outline != nullptr && k < action_names_.size(); ++k)
                if (const stapl::ActionInfo* action = find_action(*outline, action_names_[k]))
                    per_action[k] = switches_of(*action, result.enable, result.disable);
            dialogs_.offer_procedures(per_action);
        }
        if (const auto index = dialogs_.choose_action(action_names_); index && *index < action_names_.size()) {
            chosen = action_names_[*index];
            if (switches) {
                if (const auto set = dialogs_.chosen_procedures()) apply_switches(*set, result.enable, result.disable);
            }
        }
    }
    if (!chosen) host_.report_line(aborting_line);
    return chosen;
}

const ProgramOutline* JamRunner::outline(const std::string& file_name) {
    if (!outline_read_) {
        outline_read_ = true;
        std::string ignored;
        outline_ = read_program_outline(file_name, ignored);
    }
    return outline_ ? &*outline_ : nullptr;
}

void JamRunner::keep_switches_of(const std::string& file_name, const std::string& action, JamRunResult& result) {
    if (result.enable.empty() && result.disable.empty()) return;  // the file is not read for nothing
    std::vector<std::string> enable, disable;
    if (const ProgramOutline* read = outline(file_name)) {
        if (const stapl::ActionInfo* info = find_action(*read, action))
            apply_switches(switches_of(*info, result.enable, result.disable), enable, disable);
    }
    result.enable = std::move(enable);
    result.disable = std::move(disable);
}

bool JamRunner::call_request_entry(void* entry_address, const JamRequestOptions& request, JamRunResult& result) {
    const run::RunOptions& o = host_.options();
    const run::DeviceRow* row = run::device_row(o.device);
    const std::string driver = driver_library_path(o.device);
    const std::string device_name = row != nullptr ? std::string(row->name) : std::string();
    const std::string vcd = run::signal_dump_path(o);
    const std::string tap = request.tap ? std::to_string(*request.tap) : std::string();
    const std::vector<const char*> defines = c_texts(request.defines);
    const std::vector<const char*> enable = c_texts(result.enable);
    const std::vector<const char*> disable = c_texts(result.disable);

    TapsmithJamRequest call{};
    call.version = TAPSMITH_JAM_REQUEST_VERSION;
    call.struct_size = sizeof call;
    call.jam_path = jam_path_.data();
    call.out_path = out_path_.data();
    call.err_path = err_path_.data();
    call.action = action_name_.data();
    call.driver_library = driver.c_str();
    call.device_name = device_name.c_str();
    call.device_kind = row != nullptr ? row->kind : 0;
    call.port = o.port >= 0 ? static_cast<std::uint32_t>(o.port) : 0;
    call.speed_code = run::speed_code(o.tck);
    call.target = o.target.c_str();
    call.signal_dump_path = vcd.c_str();
    call.chain = request.chain.c_str();
    call.tap = tap.c_str();
    call.preflight = request.preflight ? 1 : 0;
    call.defines = defines.data();
    call.define_count = defines.size();
    call.enable = enable.data();
    call.enable_count = enable.size();
    call.disable = disable.data();
    call.disable_count = disable.size();
    CallContext context{host_, request.abort_requested, result};
    call.context = &context;
    call.on_line = on_line;
    call.on_progress = on_progress;
    call.on_export = on_export;
    call.should_abort = should_abort;

    TapsmithJamResult answer{};
    answer.struct_size = sizeof answer;
    host_.progress_set_max(100);
    host_.progress_set_position(0);
    // POSIX guarantees that a function's address survives the trip through void*.
    const int done = reinterpret_cast<JamPlayerRequestEntry>(entry_address)(&call, &answer);
    live_lines_in_report_ = context.live_in_report;
    if (context.failure) std::rethrow_exception(context.failure);
    if (done != TAPSMITH_JAM_REQUEST_DONE) return false;
    result.request_entry = true;
    result.player_outcome = answer.outcome;
    result.exit_code = answer.exit_code;
    result.crc = answer.crc;
    result.error_line = answer.error_line;
    result.exit_label = bounded_text(answer.exit_label, sizeof answer.exit_label);
    result.error_message = bounded_text(answer.message, sizeof answer.message);
    return true;
}

void JamRunner::rewrite_report_head(const std::string& action) {
    host_.clear_report();
    for (const std::string& line : action_lines_) host_.report_line(line);
    host_.report_line(separator_line);
    host_.report_line(std::string(running_prefix) + action);
    host_.report_line("");
}

JamRunResult JamRunner::do_jam_file(const std::optional<std::string>& given_action, const JamRequestOptions& request) {
    const std::string file_name = host_.options().file_name;
    if (!platform::file_exists(file_name)) {
        host_.show_message(run::MessageKind::Error, std::string(no_such_file_text) + file_name);
        return {JamOutcome::FileMissing};
    }
    // A path that does not fit its buffer is refused before the report changes: cutting it
    // would have the player read or write some other file.
    const bool beside = request.output_stem.empty();
    const std::string out_name = beside ? with_extension(file_name, ".out") : request.output_stem + ".out";
    const std::string err_name = beside ? with_extension(file_name, ".err") : request.output_stem + ".err";
    if (refuse_if_unfit("The JAM file's path", file_name) ||
        refuse_if_unfit("The path of the JAM Player's .out file", out_name) ||
        refuse_if_unfit("The path of the JAM Player's .err file", err_name) ||
        refuse_if_special("The JAM Player's .out file", out_name) ||
        refuse_if_special("The JAM Player's .err file", err_name))
        return {JamOutcome::Refused};

    // Loaded before the dialogs, which offer the procedure switches of a player that takes them;
    // a failure is shown where the run reaches the call, as ever.
    platform::DynamicLibrary library(library_name_);
    void* const request_entry = library.symbol(TAPSMITH_JAM_PLAYER_REQUEST_ENTRY_NAME);

    host_.clear_report();
    host_.repaint();
    action_lines_.clear();
    action_names_.clear();
    scan_action_lines(file_name, [this](std::string_view line, std::string_view name) {
        host_.report_line(line);
        action_lines_.emplace_back(line);
        action_names_.emplace_back(name);
    });
    host_.report_line(separator_line);

    JamRunResult result{JamOutcome::Aborted};
    result.enable = request.enable;
    result.disable = request.disable;
    outline_.reset();
    outline_read_ = false;
    std::optional<std::string> action = choose(file_name, given_action, request_entry != nullptr, result);
    if (!action) return result;
    if (request.switches_kept && request_entry != nullptr) keep_switches_of(file_name, *action, result);
    if (refuse_if_unfit("The action name", *action)) {
        result.outcome = JamOutcome::Refused;
        return result;
    }
    result.action = *action;

    fill(action_name_, *action);
    host_.report_line(std::string(running_prefix) + *action);
    host_.report_line("");
    fill(jam_path_, file_name);
    fill(out_path_, out_name);
    fill(err_path_, err_name);
    const int port_char = port_char_for(host_.options().port);
    const int speed_index = speed_index_for(host_.options().tck);

    if (!library.is_loaded()) {
        host_.show_message(run::MessageKind::Error, loading_failed_text);
        result.outcome = JamOutcome::PlayerNotLoaded;
        return result;
    }
    // POSIX guarantees that a function's address survives the trip through void*.
    const auto entry = reinterpret_cast<JamPlayerEntry>(library.symbol(TAPSMITH_JAM_PLAYER_ENTRY_NAME));
    live_lines_in_report_ = false;
    // Files left by an earlier run must not pass for this run's output when a player writes
    // none: a missing file is then reported as unreadable.
    remove_stale_output(out_name, file_name);
    remove_stale_output(err_name, file_name);
    // A player that refuses the request (a layout it does not know) is called as before, when
    // it can be.
    const bool requested = request_entry != nullptr && call_request_entry(request_entry, request, result);
    if (!requested) {
        if (entry == nullptr) {
            host_.show_message(run::MessageKind::Error, entry_missing_text);
            result.outcome = JamOutcome::EntryPointMissing;
            return result;
        }
        entry(port_char, speed_index, jam_path_.data(), out_path_.data(), err_path_.data(), action_name_.data(), 1);
    }
    library.release();
    // The player's lines were shown as it wrote them; the report then holds each where its file
    // is copied, and nowhere else.
    if (live_lines_in_report_) rewrite_report_head(*action);

    copy_outputs(result);
    return result;
}

void JamRunner::copy_outputs(JamRunResult& result) {
    // Both files are copied even when one of them is missing; one message then names every
    // file that could not be read, and the report keeps what was copied.
    result.outcome = JamOutcome::Ran;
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
}

}  // namespace tapsmith::jam
