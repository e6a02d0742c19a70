// One run of a JAM/STAPL file: the checks, the request, the adapter and the chain, the program
// through EnginePort, the output files.
#include "stapl_play/play_file.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "chain/chain_run.hpp"
#include "chain/device_list.hpp"
#include "jtag/scan_engine.hpp"
#include "jtag_io/adapter.hpp"
#include "jtag_io/driver_loader.hpp"
#include "platform/clock.hpp"
#include "platform/executable_path.hpp"
#include "platform/files.hpp"
#include "run/device_table.hpp"
#include "run/operator_questions.hpp"
#include "run/options_source.hpp"
#include "stapl/file_crc.hpp"
#include "stapl_play/engine_port.hpp"

namespace tapsmith::stapl_play {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string with_line(std::uint32_t line, std::string_view text) {
    return line == 0 ? std::string(text) : "Line " + std::to_string(line) + ": " + std::string(text);
}

// The two output files, written line by line as the run goes, each line also to the observer.
// A file that reaches its limit takes one line that says so and no more, but for the last line.
class OutputFiles {
public:
    OutputFiles(PlayObserver& observer, std::uint64_t limit) : observer_(observer), limit_(limit) {}
    ~OutputFiles() { close(); }
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Creates (or empties) both files; false with `problem` when either cannot be.
    bool open(const PlayRequest& request, std::string& problem) {
        for (const OutputFile which : {OutputFile::Out, OutputFile::Err}) {
            const std::string& path = which == OutputFile::Out ? request.out_path : request.err_path;
            Sink& sink = sink_of(which);
            // Only a missing path or a regular file becomes the output: a FIFO would hold the run,
            // a device would take the lines.
            std::string why;
            const int fd = platform::open_regular_file(path, platform::OpenFor::Writing, why);
            if (fd >= 0) sink.file = platform::open_file_stream(fd, "wb");
            if (sink.file == nullptr) {
                if (fd >= 0) platform::close_file(fd);
                problem = "cannot create " + (why.empty() ? path : why);
                return false;
            }
        }
        return true;
    }

    void line(OutputFile which, std::string_view text) { put(which, text, false); }
    // The run's last line, written past the limit.
    void last_line(OutputFile which, std::string_view text) { put(which, text, true); }

    bool any_err_line() const { return err_.lines > 0; }

    // Closes both files; false with `problem` when what was written did not reach them whole.
    bool close(std::string* problem = nullptr) {
        bool ok = true;
        for (Sink* sink : {&out_, &err_}) {
            if (sink->file == nullptr) continue;
            ok = std::fclose(sink->file) == 0 && !sink->failed && ok;
            sink->file = nullptr;
        }
        if (!ok && problem != nullptr) *problem = "the output files could not be written whole";
        return ok;
    }

private:
    struct Sink {
        std::FILE* file = nullptr;
        std::uint64_t bytes = 0;
        std::uint64_t lines = 0;
        bool full = false;
        bool failed = false;
    };
    Sink& sink_of(OutputFile which) { return which == OutputFile::Out ? out_ : err_; }

    void put(OutputFile which, std::string_view text, bool last) {
        Sink& sink = sink_of(which);
        if (sink.full && !last) return;
        if (!last && sink.bytes + text.size() + 2 > limit_) {
            sink.full = true;
            text = output_cut_line;
        }
        if (sink.file != nullptr) {
            const bool written = std::fwrite(text.data(), 1, text.size(), sink.file) == text.size() &&
                                 std::fwrite("\r\n", 1, 2, sink.file) == 2;
            if (!written) sink.failed = true;
        }
        sink.bytes += text.size() + 2;
        ++sink.lines;
        observer_.line_written(which, text);
    }

    PlayObserver& observer_;
    std::uint64_t limit_;
    Sink out_;
    Sink err_;
};

// The adapter's message boxes become .err lines; its questions are answered No.
class ErrLines final : public run::OperatorQuestions {
public:
    explicit ErrLines(OutputFiles& files) : files_(files) {}
    void show_message(run::MessageKind kind, std::string_view text) override {
        static_cast<void>(kind);
        files_.line(OutputFile::Err, text);
        if (first_.empty()) first_ = text;
    }
    bool ask_yes_no(std::string_view caption, std::string_view text) override {
        files_.line(OutputFile::Err, std::string(caption) + ": " + std::string(text) + " (answered No)");
        return false;
    }
    const std::string& first() const { return first_; }

private:
    OutputFiles& files_;
    std::string first_;
};

// The request's connection as the adapter reads it when it connects.
class RequestOptions final : public run::OptionsSource {
public:
    RequestOptions(const PlayRequest& request, const run::DeviceRow& device) {
        options_.device = device.device;
        options_.port = static_cast<int>(request.port);
        options_.tck = run::choice_at<run::TckSpeed>(static_cast<int>(request.speed_code) - 1);
        options_.target = request.target;
    }
    const run::RunOptions& options() const override { return options_; }

private:
    run::RunOptions options_;
};

// The observer's Abort answer, kept once given: the engine and the program both ask.
class AbortLatch final : public jtag::EventPoll {
public:
    explicit AbortLatch(PlayObserver& observer) : observer_(observer) {}
    void poll_events() override { ask(); }
    bool abort_requested() const override { return stopped_; }
    bool ask() {
        if (!stopped_) stopped_ = observer_.should_abort();
        return stopped_;
    }

private:
    PlayObserver& observer_;
    bool stopped_ = false;
};

// The program's PRINT and EXPORT lines, its progress and its Abort polls.
class ProgramHost final : public stapl::PlayerHost {
public:
    ProgramHost(OutputFiles& files, PlayObserver& observer, AbortLatch& abort, std::uint32_t line_count)
        : files_(files), observer_(observer), abort_(abort), line_count_(std::max<std::uint32_t>(line_count, 1)) {}

    void print_line(std::string_view line) override { files_.line(OutputFile::Out, line); }
    void export_integer(std::string_view key, std::int32_t value) override {
        if (upper(key) == "PERCENT_DONE") {
            file_gives_progress_ = true;
            tell_progress(static_cast<std::uint32_t>(std::clamp(value, 0, 100)));
        }
        put_export(key, std::to_string(value));
    }
    void export_bits(std::string_view key, const std::uint8_t* bits, std::uint32_t count) override {
        put_export(key, bits_as_hex(bits, count));
    }
    bool abort_requested() override { return abort_.ask(); }
    void reached_line(std::uint32_t line) override {
        line_ = line;
        if (!file_gives_progress_)
            tell_progress(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(100, std::uint64_t{line} * 100 / line_count_)));
    }

    void tell_progress(std::uint32_t percent) {
        if (percent == percent_) return;
        percent_ = percent;
        observer_.progress(percent);
    }
    std::uint32_t line() const { return line_; }

private:
    // The file's progress figure is told as progress, not kept among its results.
    void put_export(std::string_view key, const std::string& value) {
        if (upper(key) != "PERCENT_DONE") files_.line(OutputFile::Out, std::string(key) + " = " + value);
        observer_.exported(key, value);
    }

    OutputFiles& files_;
    PlayObserver& observer_;
    AbortLatch& abort_;
    std::uint32_t line_count_;
    std::uint32_t line_ = 0;
    std::uint32_t percent_ = UINT32_MAX;
    bool file_gives_progress_ = false;
};

std::uint32_t line_count(std::string_view text) {
    return static_cast<std::uint32_t>(
        std::min<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1, UINT32_MAX));
}

// A decimal number without sign of at most `most`; nothing for any other text.
std::optional<std::uint32_t> decimal(std::string_view text, std::uint32_t most) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value > most) return std::nullopt;
    return value;
}

// The file's NOTE "MAX_FREQ" in hertz; 0 for none, or one that is no number.
std::uint32_t max_freq_note(const stapl::Player& player) {
    for (const stapl::Note& note : player.notes())
        if (upper(note.key) == "MAX_FREQ") return decimal(note.text, UINT32_MAX).value_or(0);
    return 0;
}

std::string names_of(const std::vector<stapl::ActionInfo>& actions) {
    std::string names;
    for (const stapl::ActionInfo& a : actions) names += (names.empty() ? "" : ", ") + a.name;
    return names;
}

class FileRun {
public:
    FileRun(const PlayRequest& request, PlayObserver& observer, jtag_io::DriverLoader* loader, const PlayLimits& limits)
        : request_(request), observer_(observer), loader_(loader), limits_(limits),
          files_(observer, limits.max_output_bytes), player_(limits.program) {}

    PlayResult run() {
        std::string problem;
        // An output file that is the program file itself would empty it before it is read.
        for (const std::string* path : {&request_.out_path, &request_.err_path}) {
            std::error_code ignored;
            if (*path == request_.jam_path || std::filesystem::equivalent(*path, request_.jam_path, ignored)) {
                result_.outcome = PlayOutcome::FileError;
                result_.message = "the output file " + *path + " is the JAM file itself: nothing is written";
                return result_;
            }
        }
        if (!files_.open(request_, problem)) {
            files_.close();
            result_.outcome = PlayOutcome::FileError;
            result_.message = problem;
            return result_;
        }
        try {
            play();
        } catch (const std::bad_alloc&) {
            stop(PlayOutcome::ProgramError, 0, "not enough memory");
        } catch (const std::exception& e) {
            stop(PlayOutcome::ProgramError, 0, std::string("the player failed: ") + e.what());
        }
        files_.last_line(OutputFile::Out, end_line());
        if (!files_.close(&problem) && result_.message.empty()) result_.message = problem;
        return result_;
    }

private:
    // Ends the run before or while it plays, with an .err line.
    void stop(PlayOutcome outcome, std::uint32_t line, std::string text) {
        result_.outcome = outcome;
        result_.error_line = line;
        if (!text.empty()) files_.line(OutputFile::Err, with_line(line, text));
        if (result_.message.empty()) result_.message = std::move(text);
    }

    std::string end_line() const {
        const auto at = [&](std::string_view text) {
            return result_.error_line == 0 ? std::string(text)
                                           : std::string(text) + " at line " + std::to_string(result_.error_line);
        };
        switch (result_.outcome) {
        case PlayOutcome::Exited: return exit_code_line(result_.exit_code);
        case PlayOutcome::Aborted: return at(aborted_line);
        case PlayOutcome::ProgramError: return at(program_error_line);
        case PlayOutcome::AdapterError: return at(adapter_error_line);
        case PlayOutcome::FileError: return std::string(file_refused_line);
        case PlayOutcome::BadRequest: return std::string(request_refused_line);
        }
        return {};
    }

    void play() {
        std::string text;
        if (!read_file(text)) return;
        if (!check_request()) return;
        connect_and_run(line_count(text));
    }

    // The file's bytes, its kind, its CRC and its statements.
    bool read_file(std::string& text) {
        std::string problem;
        if (!platform::read_regular_file(request_.jam_path, limits_.max_file_bytes, text, problem)) {
            stop(PlayOutcome::FileError, 0, problem);
            return false;
        }
        if (stapl::looks_compiled(text)) {
            stop(PlayOutcome::FileError, 0,
                 request_.jam_path +
                     " is compiled byte code (a .jbc file), which this player does not play: give it the "
                     "JAM/STAPL text the byte code was made from");
            return false;
        }
        const stapl::CrcCheck crc = stapl::check_file_crc(text);
        if (crc.present) result_.crc = crc.matches() ? CrcVerdict::Matched : CrcVerdict::Mismatched;
        if (crc.present && !crc.matches()) {
            // A damaged programming file must not reach a device.
            stop(PlayOutcome::FileError, crc.line,
                 "CRC mismatch: the file's CRC statement gives " + hex4(crc.expected) + ", its text gives " +
                     hex4(crc.computed) + ": the file may be damaged and is not played");
            return false;
        }
        stapl::Diagnostic error;
        if (!player_.load(text, error)) {
            stop(PlayOutcome::FileError, error.line, error.text);
            return false;
        }
        return true;
    }

    // The action, the procedures switched, the initialisation list, the device and the chain
    // choice, all before anything reaches the adapter.
    bool check_request() {
        const auto refuse = [&](std::string text) {
            stop(PlayOutcome::BadRequest, 0, std::move(text));
            return false;
        };
        options_.action = request_.action;
        options_.enable = request_.enable;
        options_.disable = request_.disable;
        if (player_.dialect() == stapl::Dialect::Stapl) {
            const std::vector<stapl::ActionInfo>& actions = player_.actions();
            const std::string wanted = upper(request_.action);
            const stapl::ActionInfo* chosen = nullptr;
            for (const stapl::ActionInfo& a : actions)
                if (a.name == wanted || (wanted.empty() && actions.size() == 1)) chosen = &a;
            if (actions.empty()) return refuse("the file has no ACTION to run");
            if (chosen == nullptr && wanted.empty())
                return refuse("no action chosen: the file's actions are " + names_of(actions));
            if (chosen == nullptr)
                return refuse("the file has no action " + request_.action + ": its actions are " + names_of(actions));
            const auto check_switches = [&](const std::vector<std::string>& names, stapl::ActionProcedure::Kind kind,
                                            std::string_view what) {
                for (const std::string& name : names) {
                    const auto found =
                        std::find_if(chosen->procedures.begin(), chosen->procedures.end(),
                                     [&](const stapl::ActionProcedure& p) { return p.name == upper(name); });
                    if (found == chosen->procedures.end())
                        return refuse("the action " + chosen->name + " has no procedure " + name);
                    if (found->kind != kind)
                        return refuse("the procedure " + name + " of the action " + chosen->name + " is not " +
                                      std::string(what));
                }
                return true;
            };
            if (!check_switches(request_.enable, stapl::ActionProcedure::Kind::Optional,
                                "OPTIONAL: it cannot be "
                                "switched on"))
                return false;
            if (!check_switches(request_.disable, stapl::ActionProcedure::Kind::Recommended,
                                "RECOMMENDED: it cannot be switched off"))
                return false;
        } else if (!request_.enable.empty() || !request_.disable.empty()) {
            return refuse("a Jam 1.x file has no procedures to switch on or off: it is steered by its variables");
        }
        for (const std::string& text : request_.defines) {
            const std::optional<stapl::Define> define = stapl::parse_define(text);
            if (!define) return refuse("the initialisation \"" + text + "\" is not NAME=VALUE with a whole number");
            if (!player_.declares(define->name))
                return refuse("the initialisation " + text + " names no variable the file declares");
            options_.defines.push_back(*define);
        }
        device_ = run::device_of_kind(static_cast<std::uint8_t>(std::min<std::uint32_t>(request_.device_kind, 255)));
        if (device_ == nullptr || request_.device_kind > 255)
            return refuse("no adapter is of the device kind " + std::to_string(request_.device_kind));
        if (request_.port >= static_cast<std::uint32_t>(run::port_count))
            return refuse("port " + std::to_string(request_.port) + " is none of the ports 0 to 15");
        if (request_.speed_code > static_cast<std::uint32_t>(jtag_vocabulary::speed_code_count))
            return refuse("speed code " + std::to_string(request_.speed_code) + " is none of the TCK list's 1 to 8");
        if (!request_.chain.empty()) {
            std::string why;
            chain_.description = jtag::parse_chain_description(request_.chain, why);
            if (!chain_.description) return refuse("the chain " + request_.chain + ": " + why);
        }
        if (!request_.tap.empty()) {
            const std::optional<std::uint32_t> k = decimal(request_.tap, UINT32_MAX);
            if (!k) return refuse("the chain device \"" + request_.tap + "\" is no number");
            chain_.target = *k;
        }
        chain_.preflight = request_.preflight;
        return true;
    }

    void connect_and_run(std::uint32_t lines) {
        ErrLines events(files_);
        const RequestOptions options(request_, *device_);
        std::unique_ptr<jtag_io::DriverLoader> own_loader;
        if (loader_ == nullptr) {
            if (request_.driver_library.empty()) own_loader = std::make_unique<jtag_io::FolderDriverLoader>();
            else own_loader = std::make_unique<jtag_io::PathDriverLoader>(request_.driver_library);
        }
        jtag_io::Adapter adapter(events, options, loader_ != nullptr ? *loader_ : *own_loader);
        platform::SystemClock clock;
        AbortLatch abort(observer_);
        jtag::ScanEngine engine(adapter, clock, &abort);
        const auto adapter_failed = [&](std::uint32_t line, std::string text) {
            if (text.empty()) text = events.first();
            result_.outcome = PlayOutcome::AdapterError;
            result_.error_line = line;
            if (result_.message.empty()) result_.message = std::move(text);
        };
        engine.start_signal_dump(request_.signal_dump_path);

        std::optional<jtag::ChainOutcome> chain;
        if (chain_.target || chain_.description || chain_.preflight) {
            std::vector<std::string> ignored;
            const jtag::DeviceList devices = jtag::load_device_list(platform::executable_folder(), ignored);
            const std::uint32_t hz = jtag_vocabulary::speed_code_hz(static_cast<std::uint16_t>(request_.speed_code));
            jtag::ChainSession session(adapter, clock, devices, hz == 0 ? "this TCK" : std::to_string(hz) + " Hz",
                                       &abort);
            chain = jtag::prepare_chain(session, chain_);
            const jtag::ChainReading* reading = session.read_so_far();
            if (reading != nullptr && reading->aborted) {
                result_.outcome = PlayOutcome::Aborted;
                return;
            }
            switch (chain->stop) {
            case jtag::ChainStop::go: break;
            case jtag::ChainStop::usage: stop(PlayOutcome::BadRequest, 0, chain->text); return;
            case jtag::ChainStop::adapter: adapter_failed(0, {}); return;
            case jtag::ChainStop::chain: stop(PlayOutcome::AdapterError, 0, chain->text); return;
            case jtag::ChainStop::aborted: result_.outcome = PlayOutcome::Aborted; return;
            }
        }
        if (!adapter.adapter_ensure_connected()) {
            adapter_failed(0, {});
            return;
        }

        EnginePort port(engine);
        if (chain && chain->padding) port.set_chain_padding(&*chain->padding);
        ProgramHost host(files_, observer_, abort, lines);
        host.tell_progress(0);
        if (!port.set_tck_ceiling(static_cast<std::uint16_t>(request_.speed_code), max_freq_note(player_))) {
            stop(PlayOutcome::AdapterError, 0, std::string(port.last_error()));
            return;
        }
        const stapl::RunResult ran = player_.run(options_, port, host);
        // The work the library holds reaches the wire, and a link lost on the way is found.
        engine.flush();
        const std::string dump_note = engine.stop_signal_dump();
        if (!dump_note.empty()) files_.line(OutputFile::Out, dump_note);

        switch (ran.outcome) {
        case stapl::RunResult::Outcome::Exited:
            result_.outcome = PlayOutcome::Exited;
            result_.exit_code = ran.exit_code;
            result_.exit_label = std::string(stapl::exit_code_label(ran.exit_code));
            host.tell_progress(100);
            break;
        case stapl::RunResult::Outcome::Aborted:
            result_.outcome = PlayOutcome::Aborted;
            result_.error_line = host.line();
            break;
        case stapl::RunResult::Outcome::Failed: {
            const stapl::Diagnostic error = ran.error.value_or(stapl::Diagnostic{});
            stop(port.failed() || adapter.message_shown() ? PlayOutcome::AdapterError : PlayOutcome::ProgramError,
                 error.line, error.text);
            break;
        }
        }
        // A link lost in the last work held, found only at the end.
        if (result_.outcome == PlayOutcome::Exited && adapter.message_shown()) adapter_failed(0, {});
    }

    const PlayRequest& request_;
    PlayObserver& observer_;
    jtag_io::DriverLoader* loader_;
    const PlayLimits& limits_;
    OutputFiles files_;
    stapl::Player player_;
    stapl::RunOptions options_;
    const run::DeviceRow* device_ = nullptr;
    jtag::ChainRequest chain_;
    PlayResult result_;
};

}  // namespace

std::string exit_code_line(std::int32_t code) {
    const std::string_view label = stapl::exit_code_label(code);
    std::string line = "Exit code " + std::to_string(code);
    if (!label.empty()) line += ": " + std::string(label);
    return line;
}

std::string bits_as_hex(const std::uint8_t* bits, std::uint32_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::uint32_t n = (count + 3) / 4;
    std::string text(n, '0');
    for (std::uint32_t k = 0; k < n; ++k) {
        unsigned digit = 0;
        for (std::uint32_t b = 0; b < 4; ++b) {
            const std::uint32_t element = 4 * k + b;
            if (element < count && ((bits[element / 8] >> (element % 8)) & 1u) != 0) digit |= 1u << b;
        }
        text[n - 1 - k] = digits[digit];
    }
    return text;
}

namespace {

PlayResult play_guarded(const PlayRequest& request, PlayObserver& observer, jtag_io::DriverLoader* loader,
                        const PlayLimits& limits) {
    try {
        return FileRun(request, observer, loader, limits).run();
    } catch (const std::exception& e) {
        PlayResult result;
        result.outcome = PlayOutcome::ProgramError;
        result.message = std::string("the player failed: ") + e.what();
        return result;
    }
}

}  // namespace

PlayResult play_file(const PlayRequest& request, PlayObserver& observer, const PlayLimits& limits) {
    return play_guarded(request, observer, nullptr, limits);
}

PlayResult play_file(const PlayRequest& request, PlayObserver& observer, jtag_io::DriverLoader& loader,
                     const PlayLimits& limits) {
    return play_guarded(request, observer, &loader, limits);
}

}  // namespace tapsmith::stapl_play
