// tapsmith-cli --station: the slots' processes, their progress, the timeout, the records and the
// summary.
#include "cli/station.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/result_record.hpp"
#include "platform/executable_path.hpp"
#include "platform/version.hpp"
#include "run/json_writer.hpp"
#include "run/result_files.hpp"
#include "run/sha256.hpp"

namespace tapsmith::cli {

namespace {

enum StationStatus { status_clean = 0, status_errors = 1, status_usage = 2, status_adapter = 3 };

using SteadyClock = std::chrono::steady_clock;

struct Slot {
    StationSlot conf;
    std::string serial;
    std::vector<std::string> args;
    CliOptions options;  // the slot's own command line, read as its process reads it
    std::string result_path;
    std::string error_path;   // its messages; its report is not kept
    pid_t pid = -1;
    int progress_fd = -1;  // the read end of the slot's progress pipe
    std::string progress_text;
    std::uint32_t position = 0;
    std::uint32_t max = 0;
    SteadyClock::time_point started;
    std::chrono::system_clock::time_point started_wall;
    double duration_s = 0;
    bool running = false;
    bool ended = false;
    bool timed_out = false;
    int status = -1;
    std::string outcome;
    std::string message;
};

// The outcome of a slot's exit status, as its record would name it.
const char* outcome_of_status(int status) {
    switch (status) {
    case status_clean: return "passed";
    case status_errors: return "errors";
    case status_adapter: return "adapter";
    default: return "usage";
    }
}

int rank(int status) {
    switch (status) {
    case status_usage: return 4;
    case status_adapter: return 3;
    case status_errors: return 2;
    case status_clean: return 1;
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
// has been lost" and the like.
std::string first_line_of(const std::string& path) {
    bool found = false;
    const std::string text = read_whole(path, found);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    return {};
}

// Reads one serial per slot from standard input: on a terminal each is asked for, and one that
// --serial-pattern refuses is asked for again; otherwise a refused or missing one ends the
// station before anything is started. Blank lines (a stray Enter) are passed over.
bool read_serials(std::vector<Slot>& slots, const std::string& pattern) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    for (Slot& slot : slots) {
        for (;;) {
            if (terminal) {
                std::fprintf(stderr, "Serial for slot %s: ", slot.conf.name.c_str());
                std::fflush(stderr);
            }
            std::string line;
            if (!std::getline(std::cin, line)) {
                std::fprintf(stderr, "%stapsmith-cli: --serials: standard input ended before the serial of slot %s: "
                                     "nothing was played\n",
                             terminal ? "\n" : "", slot.conf.name.c_str());
                return false;
            }
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            if (const auto why = serial_refusal(line, pattern)) {
                std::fprintf(stderr, "tapsmith-cli: slot %s: %s\n", slot.conf.name.c_str(), why->c_str());
                if (terminal) continue;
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
            const char* state = s.ended ? "ended" : s.running ? (s.max > 0 ? "playing" : "checking") : "waiting";
            std::string result;
            if (s.ended) result = std::to_string(s.status) + " " + s.outcome;
            std::snprintf(row, sizeof row, "\r\033[K%-16.16s %-9s %-9s %s\n", s.conf.name.c_str(), state,
                          progress.c_str(), result.c_str());
            text += row;
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        drawn_ = true;
    }

    // Without a terminal, one line per change of a slot.
    void note(const Slot& s, const std::string& what) {
        if (terminal_) return;
        std::printf("slot %s: %s\n", s.conf.name.c_str(), what.c_str());
        std::fflush(stdout);
    }

private:
    const std::vector<Slot>& slots_;
    bool terminal_;
    bool drawn_ = false;
    SteadyClock::time_point last_{};
};

// Starts the slot's process: tapsmith-cli itself, standard input from /dev/null, standard output
// to nowhere (the record tells), standard error to the slot's file, its progress into a pipe. False when it cannot be started.
bool start_slot(Slot& slot, const std::string& self) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
    ::fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
    slot.args.push_back("--progress-fd");
    slot.args.push_back(std::to_string(pipe_fds[1]));

    std::vector<std::string> argv_text = {self};
    argv_text.insert(argv_text.end(), slot.args.begin(), slot.args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors = ::open(slot.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    std::fflush(nullptr);
    const pid_t pid = output < 0 || errors < 0 || input < 0 ? -1 : ::fork();
    if (pid == 0) {
        // only async-signal-safe calls from here to exec
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        ::fcntl(pipe_fds[1], F_SETFD, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    if (output >= 0) ::close(output);
    if (errors >= 0) ::close(errors);
    if (input >= 0) ::close(input);
    if (pid < 0) {
        ::close(pipe_fds[0]);
        return false;
    }
    slot.pid = pid;
    slot.progress_fd = pipe_fds[0];
    slot.running = true;
    slot.started = SteadyClock::now();
    slot.started_wall = std::chrono::system_clock::now();
    return true;
}

// Takes the progress lines the slot has written ("POSITION MAX").
void read_progress(Slot& slot) {
    char chunk[512];
    const ssize_t got = ::read(slot.progress_fd, chunk, sizeof chunk);
    if (got <= 0) {
        ::close(slot.progress_fd);
        slot.progress_fd = -1;
        return;
    }
    slot.progress_text.append(chunk, static_cast<std::size_t>(got));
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

// The record of an ended slot: its own, or one the station writes for a slot that left none
// (ended by the timeout, crashed, or stopped before its record).
std::string slot_record(Slot& slot) {
    bool found = false;
    std::string text = read_whole(slot.result_path, found);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (found && !slot.timed_out && !text.empty()) return text;
    RunFacts facts;
    facts.started = slot.started_wall;
    facts.duration_s = slot.duration_s;
    facts.exit_status = slot.status;
    facts.outcome = slot.outcome;
    facts.message = slot.message;
    return result_json(slot.options, facts);
}

void end_slot(Slot& slot, int wait_status, double timeout_s) {
    slot.running = false;
    slot.ended = true;
    slot.duration_s = std::chrono::duration<double>(SteadyClock::now() - slot.started).count();
    if (slot.timed_out) {
        slot.status = status_adapter;
        slot.outcome = "timeout";
        char text[96];
        std::snprintf(text, sizeof text, "ended after the station's timeout of %g s", timeout_s);
        slot.message = text;
    } else if (WIFSIGNALED(wait_status)) {
        slot.status = status_adapter;
        slot.outcome = "crashed";
        slot.message = "ended by signal " + std::to_string(WTERMSIG(wait_status));
    } else {
        slot.status = WEXITSTATUS(wait_status);
        slot.outcome = outcome_of_status(slot.status);
        if (slot.status == 127) {
            slot.status = status_usage;
            slot.outcome = "usage";
            slot.message = "tapsmith-cli could not be started";
        }
    }
    if (slot.progress_fd >= 0) {
        ::close(slot.progress_fd);
        slot.progress_fd = -1;
    }
}

void write_station_record(const CliOptions& options, const std::vector<Slot>& slots,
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
    if (!run::write_file_whole(options.result_file, json.text() + "\n", problem))
        std::fprintf(stderr, "tapsmith-cli: --result: %s\n", problem.c_str());
}

void print_summary(const std::vector<Slot>& slots, int status) {
    std::size_t passed = 0;
    for (const Slot& s : slots) passed += s.status == status_clean ? 1 : 0;
    std::printf("Station: %zu slots, %zu passed, %zu failed; exit status %d\n", slots.size(), passed,
                slots.size() - passed, status);
    for (const Slot& s : slots) {
        std::printf("  %-16s %d %-8s %-16s %6.1f s", s.conf.name.c_str(), s.status, s.outcome.c_str(),
                    s.serial.empty() ? "-" : s.serial.c_str(), s.duration_s);
        if (s.status != status_clean) {
            const std::string why = s.message.empty() ? first_line_of(s.error_path) : s.message;
            if (!why.empty()) std::printf("  %s", why.c_str());
        }
        std::printf("\n");
    }
    std::fflush(stdout);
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
    const auto add = [&](const char* flag, const std::string& value) {
        if (value.empty()) return;
        args.push_back(flag);
        args.push_back(value);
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

// NOLINTNEXTLINE(readability-function-size): to be split into functions of one job each
int run_station(const CliOptions& options, const char* self) {
    bool found = false;
    const std::string text = read_whole(options.station_file, found);
    std::string error;
    if (!found) {
        std::fprintf(stderr, "tapsmith-cli: cannot read the station file %s\n", options.station_file.c_str());
        return status_usage;
    }
    const auto station = parse_station_file(text, error);
    if (!station) {
        std::fprintf(stderr, "tapsmith-cli: %s: %s\n", options.station_file.c_str(), error.c_str());
        return status_usage;
    }
    if (!std::filesystem::is_regular_file(options.run.file_name)) {
        std::fprintf(stderr, "tapsmith-cli: File Not Found: %s\n", options.run.file_name.c_str());
        return status_usage;
    }

    // every slot would write the same file
    const char* shared_file = options.run.text_report ? "the text report (--report)"
                              : options.run.logging   ? "the log scanhand.log (--log)"
                              : !run::signal_dump_path(options.run).empty() ? "the signal dump (--vcd)"
                                                                            : nullptr;
    if (shared_file != nullptr) {
        std::fprintf(stderr, "tapsmith-cli: --station: the slots would all write %s; turn it off for a station\n",
                     shared_file);
        return status_usage;
    }

    std::vector<Slot> slots(station->slots.size());
    for (std::size_t k = 0; k < slots.size(); ++k) slots[k].conf = station->slots[k];
    if (options.serials && !read_serials(slots, options.serial_pattern)) return status_usage;

    std::string folder = (std::filesystem::temp_directory_path() / "tapsmith-station-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::fprintf(stderr, "tapsmith-cli: cannot make a temporary folder for the slots\n");
        return status_usage;
    }
    const std::vector<std::string> shared = shared_flags(options.given);
    for (std::size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        slot.result_path = folder + "/slot-" + std::to_string(k) + ".json";
        slot.error_path = folder + "/slot-" + std::to_string(k) + ".err";
        slot.args = slot_arguments(shared, slot.conf, slot.serial);
        slot.args.push_back("--result");
        slot.args.push_back(slot.result_path);
        // the slot's flags are read here as its process will read them: a fault refuses the station
        auto parsed = parse_command_line(slot.args, options.run, error);
        if (!parsed) {
            std::fprintf(stderr, "tapsmith-cli: slot %s: %s\n", slot.conf.name.c_str(), error.c_str());
            std::filesystem::remove_all(folder);
            return status_usage;
        }
        slot.options = std::move(*parsed);
    }

    // The station file chooses each slot's adapter; none is inherited from the station's own
    // environment.
    ::unsetenv("TAPSMITH_ADAPTER_SERIAL");
    ::unsetenv("TAPSMITH_ADAPTER_USB_PATH");
    std::string exe = platform::executable_path();
    if (exe.empty()) exe = self;

    const auto started_wall = std::chrono::system_clock::now();
    const auto started = SteadyClock::now();
    const bool terminal = ::isatty(STDOUT_FILENO) != 0;
    SlotTable table(slots, terminal);
    std::vector<std::string> records(slots.size());
    int status = status_clean;
    const auto timeout = std::chrono::duration<double>(station->timeout_s);

    const auto finish = [&](std::size_t k) {
        Slot& slot = slots[k];
        records[k] = slot_record(slot);
        status = worst_status(status, slot.status);
        std::string problem;
        if (!options.result_log.empty() && !run::append_line(options.result_log, records[k], problem)) {
            std::fprintf(stderr, "tapsmith-cli: --result-log: %s\n", problem.c_str());
            status = worst_status(status, status_usage);
        }
        table.note(slot, std::to_string(slot.status) + " " + slot.outcome);
    };

    for (std::size_t k = 0; k < slots.size(); ++k) {
        Slot& slot = slots[k];
        if (start_slot(slot, exe)) {
            table.note(slot, "started");
            continue;
        }
        slot.ended = true;
        slot.started_wall = std::chrono::system_clock::now();
        slot.status = status_usage;
        slot.outcome = "usage";
        slot.message = "the slot's process could not be started";
        finish(k);
    }
    table.draw(true);

    std::vector<pollfd> fds;
    std::vector<std::size_t> owners;
    for (;;) {
        fds.clear();
        owners.clear();
        bool any_running = false;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            any_running = any_running || slots[k].running;
            if (slots[k].running && slots[k].progress_fd >= 0) {
                fds.push_back({slots[k].progress_fd, POLLIN, 0});
                owners.push_back(k);
            }
        }
        if (!any_running) break;
        // the wait is the table's refresh and the timeout's resolution; a slot's end is seen
        // at the latest one wait later
        if (::poll(fds.data(), fds.size(), 50) > 0) {
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (fds[i].revents != 0) read_progress(slots[owners[i]]);
        }
        for (std::size_t k = 0; k < slots.size(); ++k) {
            Slot& slot = slots[k];
            if (!slot.running) continue;
            int wait_status = 0;
            pid_t ended = ::waitpid(slot.pid, &wait_status, WNOHANG);
            if (ended == 0 && SteadyClock::now() - slot.started > timeout) {
                slot.timed_out = true;
                ::kill(slot.pid, SIGKILL);
                ended = ::waitpid(slot.pid, &wait_status, 0);
            }
            if (ended != slot.pid) continue;
            end_slot(slot, wait_status, station->timeout_s);
            finish(k);
        }
        table.draw(false);
    }
    table.draw(true);

    const double duration_s = std::chrono::duration<double>(SteadyClock::now() - started).count();
    if (!options.result_file.empty()) write_station_record(options, slots, records, started_wall, duration_s, status);
    print_summary(slots, status);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}

}  // namespace tapsmith::cli
