// tapsmith-cli --station: the slots' processes, their progress, the timeout, the records and the
// summary.
#include "production/station.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "command_line/serial_pattern.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "platform/stop_signals.hpp"
#include "platform/text_words.hpp"
#include "platform/version.hpp"
#include "production/json_writer.hpp"
#include "production/result_files.hpp"
#include "production/result_record.hpp"
#include "run/exit_status.hpp"
#include "run/sha256.hpp"

namespace tapsmith::cli {

namespace {

using enum run::ExitStatus;

using SteadyClock = std::chrono::steady_clock;

struct Slot {
    StationSlot conf;
    std::string serial;
    std::vector<std::string> args;
    CliOptions options;  // the slot's own command line, read as its process reads it
    std::string result_path;
    std::string error_path;  // its messages; its report is not kept
    platform::ChildProcess process;
    std::string progress_text;  // progress read and not yet taken, up to a line's end
    std::uint32_t position = 0;
    std::uint32_t max = 0;
    SteadyClock::time_point started;
    std::chrono::system_clock::time_point started_wall;
    double duration_s = 0;
    bool ended = false;
    bool timed_out = false;
    bool stopped = false;  // asked to stop by the station, on a signal sent to it
    SteadyClock::time_point stop_deadline{};
    std::string stop_reason;
    int status = -1;
    std::string outcome;
    std::string message;
};

// The outcome of a slot's exit status, as its record would name it.
const char* outcome_of_status(int status) {
    switch (status) {
    case exit_clean: return "passed";
    case exit_errors: return "errors";
    case exit_adapter: return "adapter";
    default: return "usage";
    }
}

int rank(int status) {
    switch (status) {
    case exit_usage: return 4;
    case exit_adapter: return 3;
    case exit_errors: return 2;
    case exit_clean: return 1;
    default: return 0;
    }
}

std::string read_whole(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    std::ostringstream text;
    if (found) text << in.rdbuf();
    return text.str();
}

// The first line a slot wrote to standard error: the reason comes before "Connection to TARGET
// has been lost" and the like. Only its first 64 KiB are read: a slot may write much more.
std::string first_line_of(const std::string& path) {
    constexpr std::size_t looked_at = std::size_t{64} << 10;
    std::string text;
    std::string problem;
    if (!platform::read_regular_file_start(path, looked_at, text, problem)) return {};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    return {};
}

// One line of standard input, without its line feed, into `line`; false at the end of the input.
// A line longer than any serial is cut one byte past max_serial_length (`cut` set) and the rest
// is left unread: standard input may be a device that never ends a line.
bool read_serial_line(std::string& line, bool& cut) {
    line.clear();
    cut = false;
    for (int c = std::cin.get(); c != std::char_traits<char>::eof(); c = std::cin.get()) {
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
        if (line.size() > max_serial_length) {
            cut = true;
            return true;
        }
    }
    return !line.empty();
}

// Reads one serial per slot from standard input: on a terminal each is asked for, and one that
// --serial-pattern refuses is asked for again; otherwise a refused or missing one ends the
// station before anything is started. Blank lines (a stray Enter) are passed over. False, with
// `refusal` saying why, when the station ends here; false without one when a stop signal came.
bool read_serials(std::vector<Slot>& slots, const std::string& pattern, std::string& refusal) {
    const bool terminal = platform::is_terminal(platform::StandardStream::Input);
    for (Slot& slot : slots) {
        for (;;) {
            if (terminal) {
                std::fprintf(stderr, "Serial for slot %s: ", platform::escape_controls(slot.conf.name).c_str());
                std::fflush(stderr);
            }
            std::string line;
            bool cut = false;
            if (!read_serial_line(line, cut)) {
                if (platform::stop_request_count() > 0) return false;
                std::fprintf(stderr,
                             "%stapsmith-cli: --serials: standard input ended before the serial of slot %s: "
                             "nothing was played\n",
                             terminal ? "\n" : "", platform::escape_controls(slot.conf.name).c_str());
                refusal = "standard input ended before the serial of slot " + slot.conf.name;
                return false;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (const auto why = serial_refusal(line, pattern)) {
                std::fprintf(stderr, "tapsmith-cli: slot %s: %s\n", platform::escape_controls(slot.conf.name).c_str(),
                             platform::escape_controls(*why).c_str());
                if (terminal && !cut) continue;
                refusal = "slot " + slot.conf.name + ": " + *why;
                return false;
            }
            slot.serial = line;
            break;
        }
    }
    return true;
}

// The live table on a terminal: redrawn in place, at most five times a second.
class SlotTable {
public:
    SlotTable(const std::vector<Slot>& slots, bool terminal) : slots_(slots), terminal_(terminal) {}

    void draw(bool force) {
        if (!terminal_) return;
        const auto now = SteadyClock::now();
        if (!force && drawn_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        std::string text;
        if (drawn_) text += "\033[" + std::to_string(slots_.size() + 1) + "A";
        char row[160];
        std::snprintf(row, sizeof row, "\r\033[K%-16s %-9s %-9s %s\n", "slot", "state", "progress", "result");
        text += row;
        for (const Slot& s : slots_) {
            std::string progress;
            if (s.max > 0) progress = std::to_string(std::min<std::uint64_t>(100, 100ull * s.position / s.max)) + "%";
            const char* state = s.ended               ? "ended"
                                : s.process.running() ? (s.max > 0 ? "playing" : "checking")
                                                      : "waiting";
            std::string result;
            if (s.ended) result = std::to_string(s.status) + " " + s.outcome;
            std::snprintf(row, sizeof row, "\r\033[K%-16.16s %-9s %-9s %s\n",
                          platform::escape_controls(s.conf.name).c_str(), state, progress.c_str(), result.c_str());
            text += row;
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        drawn_ = true;
    }

    // Without a terminal, one line per change of a slot.
    void note(const Slot& s, const std::string& what) {
        if (terminal_) return;
        std::printf("slot %s: %s\n", platform::escape_controls(s.conf.name).c_str(), what.c_str());
        std::fflush(stdout);
    }

private:
    const std::vector<Slot>& slots_;
    bool terminal_;
    bool drawn_ = false;
    SteadyClock::time_point last_{};
};

// How a slot's process is started: tapsmith-cli itself with the slot's command line, standard
// input from nowhere, standard output to nowhere (the record tells), standard error to the
// slot's file, its progress on the channel. The station file chooses each slot's adapter; none
// is inherited from the station's own environment.
platform::ChildLaunch slot_launch(const Slot& slot, const std::string& self) {
    platform::ChildLaunch launch;
    launch.program = self;
    launch.arguments = slot.args;
    launch.environment = {{"TAPSMITH_ADAPTER_SERIAL", std::nullopt}, {"TAPSMITH_ADAPTER_USB_PATH", std::nullopt}};
    launch.input_from_nowhere = true;
    launch.output = platform::ChildOutput::nowhere();
    launch.errors = platform::ChildOutput::to_file(slot.error_path);
    launch.channel_flag = "--progress-fd";
    // a Ctrl-C at the terminal reaches the station alone, which passes it on once to every slot
    launch.own_process_group = true;
    return launch;
}

// Starts the slot's process. False when it cannot be started: the slot has then ended, refused.
bool start_slot(Slot& slot, const std::string& self) {
    slot.started = SteadyClock::now();
    slot.started_wall = std::chrono::system_clock::now();
    std::string error;
    if (slot.process.start(slot_launch(slot, self), error)) return true;
    slot.ended = true;
    slot.status = exit_usage;
    slot.outcome = "usage";
    slot.message = "the slot's process could not be started";
    return false;
}

// Takes the progress lines the slot has written ("POSITION MAX").
void read_progress(Slot& slot) {
    slot.process.read(platform::ChildPipe::Channel, slot.progress_text);
    std::size_t newline;
    while ((newline = slot.progress_text.find('\n')) != std::string::npos) {
        unsigned position = 0, max = 0;
        if (std::sscanf(slot.progress_text.c_str(), "%u %u", &position, &max) == 2) {
            slot.position = position;
            slot.max = max;
        }
        slot.progress_text.erase(0, newline + 1);
    }
    // a line is a few bytes; anything longer is no progress line
    if (slot.progress_text.size() > 256) slot.progress_text.clear();
}

// The end of the slot's process when it has come, or forced once the slot has outlasted the
// station's timeout; nothing while it runs within it.
std::optional<platform::ChildExit> slot_end(Slot& slot, std::chrono::duration<double> timeout) {
    if (auto end = slot.process.exited()) return end;
    const auto now = SteadyClock::now();
    if (slot.stopped ? now < slot.stop_deadline : now - slot.started <= timeout) return std::nullopt;
    slot.timed_out = !slot.stopped;
    slot.process.kill();
    return slot.process.wait();
}

// The JSON string `text` begins at `at` (its opening quote), decoded; `at` moved past it. The
// \u escapes a record holds are of control bytes and U+FFFD, kept as one byte or as written.
std::string json_string_at(const std::string& text, std::size_t& at) {
    std::string out;
    for (++at; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] != '\\' || at + 1 >= text.size()) {
            out.push_back(text[at]);
            continue;
        }
        const char e = text[++at];
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'u': {
            unsigned code = 0;
            const auto [end, ec] = std::from_chars(text.data() + std::min(at + 1, text.size()),
                                                   text.data() + std::min(at + 5, text.size()), code, 16);
            if (ec == std::errc() && end == text.data() + std::min(at + 5, text.size()) && code < 0x80)
                out.push_back(static_cast<char>(code));
            else out += "\\u" + text.substr(at + 1, 4);
            at = std::min(at + 4, text.size() - 1);
            break;
        }
        default: out.push_back(e);
        }
    }
    ++at;
    return out;
}

// The string member `key` of the record's outermost object; nothing when it has none (or it is
// no string).
std::optional<std::string> record_member(const std::string& record, std::string_view key) {
    int depth = 0;
    for (std::size_t at = 0; at < record.size();) {
        const char c = record[at];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') --depth;
        if (c != '"') {
            ++at;
            continue;
        }
        const std::string name = json_string_at(record, at);
        if (depth != 1 || at >= record.size() || record[at] != ':') continue;  // a value, or deeper
        ++at;
        if (name != key) continue;
        if (at < record.size() && record[at] == '"') return json_string_at(record, at);
        return std::nullopt;
    }
    return std::nullopt;
}

// The record of an ended slot: its own, or one the station writes for a slot that left none
// (ended by the timeout, crashed, or stopped before its record).
std::string slot_record(Slot& slot) {
    bool found = false;
    std::string text = read_whole(slot.result_path, found);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (found && !slot.timed_out && !text.empty()) {
        // the summary tells what the record tells: "aborted" or "refused" and its reason
        if (auto outcome = record_member(text, "outcome")) slot.outcome = std::move(*outcome);
        if (auto message = record_member(text, "message"); message && slot.message.empty())
            slot.message = std::move(*message);
        return text;
    }
    RunFacts facts;
    facts.started = slot.started_wall;
    facts.duration_s = slot.duration_s;
    facts.exit_status = slot.status;
    facts.outcome = slot.outcome;
    facts.message = slot.message;
    return result_json(slot.options, facts);
}

// The slot's status, outcome and message from the end of its process.
void end_slot(Slot& slot, const platform::ChildExit& end, double timeout_s) {
    slot.ended = true;
    slot.duration_s = std::chrono::duration<double>(SteadyClock::now() - slot.started).count();
    if (slot.stopped && (end.signalled || end.code < 0)) {
        // ended by the station (or by the interrupt before its handler was in place)
        slot.status = exit_errors;
        slot.outcome = "aborted";
        slot.message = slot.stop_reason;
    } else if (slot.timed_out) {
        slot.status = exit_adapter;
        slot.outcome = "timeout";
        char text[96];
        std::snprintf(text, sizeof text, "ended after the station's timeout of %g s", timeout_s);
        slot.message = text;
    } else if (end.signalled) {
        slot.status = exit_adapter;
        slot.outcome = "crashed";
        slot.message = "ended by signal " + std::to_string(end.code);
    } else {
        slot.status = end.code;
        slot.outcome = outcome_of_status(slot.status);
        if (slot.status == 127) {
            slot.status = exit_usage;
            slot.outcome = "usage";
            slot.message = "tapsmith-cli could not be started";
        }
    }
}

// False, with the reason on standard error, when the record could not be written.
bool write_station_record(const CliOptions& options, const std::vector<Slot>& slots,
                          const std::vector<std::string>& records, std::chrono::system_clock::time_point started,
                          double duration_s, int status) {
    run::JsonWriter json;
    json.begin_object();
    json.member("record", "tapsmith-station");
    json.member("version", result_record_version);
    json.member("tool", "tapsmith-cli");
    json.member("tool_version", platform::version);
    json.member("station", options.station_file);
    json.key("program");
    json.begin_object();
    json.member("file", options.run.file_name);
    const auto digest = run::sha256_of_file(options.run.file_name);
    json.key("sha256");
    if (digest) json.value(*digest);
    else json.null();
    json.end_object();
    json.member("start", utc_timestamp(started));
    json.key("duration_s");
    json.seconds(duration_s);
    json.member("exit_status", status);
    json.member("slot_count", static_cast<std::uint64_t>(slots.size()));
    json.key("slots");
    json.begin_array();
    for (const std::string& r : records) json.raw(r);
    json.end_array();
    json.end_object();
    std::string problem;
    if (run::write_file_whole(options.result_file, json.text() + "\n", problem)) return true;
    std::fprintf(stderr, "tapsmith-cli: --result: %s\n", problem.c_str());
    return false;
}

void print_summary(const std::vector<Slot>& slots, int status) {
    std::size_t passed = 0;
    for (const Slot& s : slots) passed += s.status == exit_clean ? 1 : 0;
    std::printf("Station: %zu slots, %zu passed, %zu failed; exit status %d\n", slots.size(), passed,
                slots.size() - passed, status);
    for (const Slot& s : slots) {
        std::printf("  %-16s %d %-8s %-16s %6.1f s", platform::escape_controls(s.conf.name).c_str(), s.status,
                    s.outcome.c_str(), s.serial.empty() ? "-" : platform::escape_controls(s.serial).c_str(),
                    s.duration_s);
        if (s.status != exit_clean) {
            const std::string why = s.message.empty() ? first_line_of(s.error_path) : s.message;
            if (!why.empty()) std::printf("  %s", platform::escape_controls(why).c_str());
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

// The station file named by --station; nothing, with the reason on standard error, when it
// cannot be read or is refused.
std::optional<StationFile> read_station_file(const std::string& path) {
    std::string text;
    std::string problem;
    if (!platform::read_regular_file(path, platform::max_small_file_size, text, problem)) {
        std::fprintf(stderr, "tapsmith-cli: cannot read the station file %s (%s)\n", path.c_str(),
                     platform::escape_controls(problem).c_str());
        return std::nullopt;
    }
    std::string error;
    auto station = parse_station_file(text, error);
    if (!station)
        std::fprintf(stderr, "tapsmith-cli: %s: %s\n", path.c_str(), platform::escape_controls(error).c_str());
    return station;
}

// True, with the reason on standard error, when the station's own flags cannot be played on its
// slots: the program file is not there, or every slot would write the same file.
bool station_flags_refused(const CliOptions& options) {
    if (!std::filesystem::is_regular_file(options.run.file_name)) {
        std::fprintf(stderr, "tapsmith-cli: File Not Found: %s\n", options.run.file_name.c_str());
        return true;
    }
    const char* shared_file = options.run.text_report                       ? "the text report (--report)"
                              : options.run.logging                         ? "the log scanhand.log (--log)"
                              : !run::signal_dump_path(options.run).empty() ? "the signal dump (--vcd)"
                                                                            : nullptr;
    if (shared_file == nullptr) return false;
    std::fprintf(stderr, "tapsmith-cli: --station: the slots would all write %s; turn it off for a station\n",
                 shared_file);
    return true;
}

// The folder of the slots' records and messages while the station runs: made afresh in the
// temporary folder, removed with what it holds when the object goes.
class SlotFolder {
public:
    SlotFolder() { path_ = platform::make_temporary_folder("tapsmith-station-"); }
    ~SlotFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    SlotFolder(const SlotFolder&) = delete;
    SlotFolder& operator=(const SlotFolder&) = delete;

    // Empty when no folder could be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Gives every slot its files in `folder` and its command line, read here as its process will
// read it. False, with the slot's fault on standard error, when one is refused.
bool prepare_slots(std::vector<Slot>& slots, const CliOptions& options, const std::string& folder) {
    const std::vector<std::string> shared = shared_flags(options.given);
    std::string error;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        slot.result_path = folder + "/slot-" + std::to_string(k) + ".json";
        slot.error_path = folder + "/slot-" + std::to_string(k) + ".err";
        slot.args = slot_arguments(shared, slot.conf, slot.serial);
        slot.args.push_back("--result");
        slot.args.push_back(slot.result_path);
        // a JAM/STAPL player writes its two files beside the JAM file, which every slot shares
        if (options.run.file_type == run::FileType::Jam) {
            slot.args.push_back("--player-output");
            slot.args.push_back(folder + "/slot-" + std::to_string(k) + "-player");
        }
        auto parsed = parse_command_line(slot.args, options.run, error);
        if (!parsed) {
            std::fprintf(stderr, "tapsmith-cli: slot %s: %s\n", platform::escape_controls(slot.conf.name).c_str(),
                         platform::escape_controls(error).c_str());
            return false;
        }
        slot.options = std::move(*parsed);
    }
    return true;
}

// The records of the ended slots in the station file's order, each appended to --result-log as
// its slot ends, and the worst status so far (a record the log refused counts as 2).
class SlotRecords {
public:
    SlotRecords(std::size_t count, const std::string& result_log) : records_(count), result_log_(result_log) {}

    void add(std::size_t k, Slot& slot) {
        records_[k] = slot_record(slot);
        status_ = worst_status(status_, slot.status);
        std::string problem;
        if (!result_log_.empty() && !run::append_line(result_log_, records_[k], problem)) {
            std::fprintf(stderr, "tapsmith-cli: --result-log: %s\n", problem.c_str());
            status_ = worst_status(status_, exit_usage);
        }
    }
    const std::vector<std::string>& records() const { return records_; }
    int status() const { return status_; }

private:
    std::vector<std::string> records_;
    const std::string& result_log_;
    int status_ = exit_clean;
};

// The ended slot `k` recorded and shown.
void slot_ended(std::size_t k, Slot& slot, SlotRecords& records, SlotTable& table) {
    records.add(k, slot);
    table.note(slot, std::to_string(slot.status) + " " + slot.outcome);
}

// Starts every slot's process; a slot that cannot be started has ended at once.
void start_slots(std::vector<Slot>& slots, const std::string& self, SlotRecords& records, SlotTable& table) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
        if (start_slot(slots[k], self)) table.note(slots[k], "started");
        else slot_ended(k, slots[k], records, table);
    }
}

// Ends every slot whose process has ended or has outlasted the timeout.
void end_finished_slots(std::vector<Slot>& slots, double timeout_s, SlotRecords& records, SlotTable& table) {
    const auto timeout = std::chrono::duration<double>(timeout_s);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        if (!slot.process.running()) continue;
        const auto end = slot_end(slot, timeout);
        if (!end) continue;
        end_slot(slot, *end, timeout_s);
        slot_ended(k, slot, records, table);
    }
}

// How long a slot asked to stop has to write its record and end before the station ends it.
constexpr std::chrono::seconds stop_grace{10};

// A signal sent to the station passed on: at the first, every running slot is asked to stop as
// Ctrl-C asks a run (its record then says "aborted"); at the next, or once a slot has had its
// grace, it is ended at once.
class SlotStopper {
public:
    void pass_on(std::vector<Slot>& slots) {
        const int count = platform::stop_request_count();
        if (count == seen_) return;
        if (seen_ == 0) {
            std::fprintf(stderr, "tapsmith-cli: %s: stopping every slot (send it again to end them now)\n",
                         platform::stop_request_name(platform::first_stop_request()));
            std::fflush(stderr);
        }
        seen_ = count;
        const auto now = SteadyClock::now();
        for (Slot& slot : slots) {
            if (!slot.process.running()) continue;
            if (!slot.stopped) {
                slot.stopped = true;
                slot.stop_deadline = now + stop_grace;
                slot.stop_reason = std::string("stopped by the station on ") +
                                   platform::stop_request_name(platform::first_stop_request());
                slot.process.interrupt();
            } else {
                slot.stop_deadline = now;  // slot_end ends it
            }
        }
    }

private:
    int seen_ = 0;
};

// Until every slot has ended: takes their progress, passes on a stop, ends them as they finish
// or time out, and keeps the table current.
void watch_slots(std::vector<Slot>& slots, double timeout_s, SlotRecords& records, SlotTable& table,
                 SlotStopper& stopper) {
    std::vector<platform::ChildProcess*> running;
    running.reserve(slots.size());
    for (;;) {
        stopper.pass_on(slots);
        running.clear();
        for (Slot& slot : slots)
            if (slot.process.running()) running.push_back(&slot.process);
        if (running.empty()) break;
        // the wait is the table's refresh and the timeout's resolution; a slot's end is seen
        // at the latest one wait later (a signal cuts the wait short)
        if (platform::ChildProcess::wait_for_output(running, 50)) {
            for (Slot& slot : slots)
                if (slot.process.running()) read_progress(slot);
        }
        end_finished_slots(slots, timeout_s, records, table);
        table.draw(false);
    }
}

// The records of slots that never started: the station refused (or was stopped) before it
// started any. Each says `outcome`, `status` and `message`.
std::vector<std::string> unstarted_records(std::vector<Slot>& slots, const CliOptions& options, int status,
                                           const char* outcome, const std::string& message) {
    const std::vector<std::string> shared = shared_flags(options.given);
    std::vector<std::string> records;
    records.reserve(slots.size());
    for (Slot& slot : slots) {
        std::string ignored;
        // the slot's own command line, as far as it reads, names its adapter in the record
        if (auto parsed = parse_command_line(slot_arguments(shared, slot.conf, slot.serial), options.run, ignored))
            slot.options = std::move(*parsed);
        else slot.options.slot = slot.conf.name;  // refused for want of its serial: its name at least
        slot.status = status;
        slot.outcome = outcome;
        slot.message = message;
        RunFacts facts;
        facts.duration_s = 0;
        facts.exit_status = status;
        facts.outcome = outcome;
        facts.message = message;
        records.push_back(result_json(slot.options, facts));
    }
    return records;
}

// True when standard output took all that was written to it (a closed pipe, a full disk: no).
bool output_written() {
    if (std::ferror(stdout) == 0 && std::fflush(stdout) == 0) return true;
    std::fprintf(stderr, "tapsmith-cli: cannot write to standard output\n");
    return false;
}

}  // namespace

int worst_status(int a, int b) { return rank(a) >= rank(b) ? a : b; }

std::vector<std::string> shared_flags(const std::vector<std::string>& given) {
    std::vector<std::string> shared;
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& a = given[i];
        const bool with_value = a == "--station" || a == "--result" || a == "--result-log";
        if (with_value) {
            ++i;
            continue;
        }
        if (a == "--serials" || a.rfind("--station=", 0) == 0 || a.rfind("--result=", 0) == 0 ||
            a.rfind("--result-log=", 0) == 0)
            continue;
        shared.push_back(a);
    }
    return shared;
}

std::vector<std::string> slot_arguments(const std::vector<std::string>& shared, const StationSlot& slot,
                                        const std::string& serial) {
    std::vector<std::string> args = shared;
    // one word "--flag=value": a value from the station file or a scanned serial that looks like
    // a flag ("--settings=...") stays the value it is
    const auto add = [&](const char* flag, const std::string& value) {
        if (!value.empty()) args.push_back(std::string(flag) + "=" + value);
    };
    add("--device", slot.device);
    add("--port", slot.port);
    add("--target", slot.target);
    add("--adapter-serial", slot.adapter_serial);
    add("--usb-path", slot.usb_path);
    add("--serial", serial);
    add("--slot", slot.name);
    return args;
}

int run_station(const CliOptions& options, const char* self) {
    // counted from here on: a stop request stops the slots and the records are still written
    platform::count_stop_requests();
    const auto station = read_station_file(options.station_file);
    if (!station || station_flags_refused(options)) return exit_usage;

    std::vector<Slot> slots(station->slots.size());
    for (std::size_t k = 0; k < slots.size(); ++k) slots[k].conf = station->slots[k];
    const auto started_wall = std::chrono::system_clock::now();
    const auto started = SteadyClock::now();
    // ended before any slot started: the station's record still tells why
    const auto end_unstarted = [&](int status, const char* outcome, const std::string& message) {
        const auto records = unstarted_records(slots, options, status, outcome, message);
        if (!options.result_file.empty() && !write_station_record(options, slots, records, started_wall, 0, status))
            status = exit_usage;
        return status;
    };
    if (options.serials) {
        std::string refusal;
        const bool read = read_serials(slots, options.serial_pattern, refusal);
        if (platform::stop_request_count() > 0) {
            const char* name = platform::stop_request_name(platform::first_stop_request());
            std::fprintf(stderr, "tapsmith-cli: %s: stopped before any slot started\n", name);
            return end_unstarted(exit_errors, "aborted", std::string("stopped on ") + name);
        }
        if (!read) {
            if (refusal.find("nothing was played") == std::string::npos) refusal += ": nothing was played";
            return end_unstarted(exit_usage, "refused", refusal);
        }
    }

    const SlotFolder folder;
    if (folder.path().empty()) {
        std::fprintf(stderr, "tapsmith-cli: cannot make a temporary folder for the slots\n");
        return exit_usage;
    }
    // the slot's flags are read here as its process will read them: a fault refuses the station
    if (!prepare_slots(slots, options, folder.path())) return exit_usage;
    std::string exe = platform::executable_path();
    if (exe.empty()) exe = self;

    SlotTable table(slots, platform::is_terminal(platform::StandardStream::Output));
    SlotRecords records(slots.size(), options.result_log);
    SlotStopper stopper;
    start_slots(slots, exe, records, table);
    table.draw(true);
    watch_slots(slots, station->timeout_s, records, table, stopper);
    table.draw(true);

    const double duration_s = std::chrono::duration<double>(SteadyClock::now() - started).count();
    int status = records.status();
    if (!output_written()) status = worst_status(status, exit_usage);
    if (!options.result_file.empty() &&
        !write_station_record(options, slots, records.records(), started_wall, duration_s, status))
        status = exit_usage;
    print_summary(slots, status);
    if (!output_written()) status = exit_usage;
    return status;
}

}  // namespace tapsmith::cli
