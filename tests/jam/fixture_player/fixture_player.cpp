// A JAM/STAPL player for the runner's tests: it plays nothing. It writes what it was handed into
// its .out file, and its action name picks what else it does: fail, wait for Abort, export,
// report a file or adapter fault, refuse the request. Built three ways: with both entry points,
// with the first alone, with the request entry alone.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "jam/jam_player_abi.h"

namespace {

// The player's two files and the request's line callback.
class Output {
public:
    Output(const char* out_path, const char* err_path, const TapsmithJamRequest* request)
        : out_(std::fopen(out_path, "wb")), err_(std::fopen(err_path, "wb")), request_(request) {}
    ~Output() {
        if (out_ != nullptr) std::fclose(out_);
        if (err_ != nullptr) std::fclose(err_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void out(const std::string& line) { write(TAPSMITH_JAM_LINE_OUT, out_, line); }
    void err(const std::string& line) { write(TAPSMITH_JAM_LINE_ERR, err_, line); }

private:
    void write(int which, std::FILE* file, const std::string& line) {
        if (file != nullptr) std::fprintf(file, "%s\n", line.c_str());
        if (request_ != nullptr && request_->on_line != nullptr)
            request_->on_line(request_->context, which, line.data(), line.size());
    }

    std::FILE* out_;
    std::FILE* err_;
    const TapsmithJamRequest* request_;
};

#ifdef TAPSMITH_FIXTURE_REQUEST_ENTRY
void texts(Output& output, const char* what, const char* const* list, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) output.out(std::string(what) + ": " + list[k]);
}

void set_text(char* to, const char* text) {
    std::strncpy(to, text, TAPSMITH_JAM_PLAYER_BUFFER_SIZE - 1);
    to[TAPSMITH_JAM_PLAYER_BUFFER_SIZE - 1] = '\0';
}

void progress(const TapsmithJamRequest& r, std::uint32_t percent) {
    if (r.on_progress != nullptr) r.on_progress(r.context, percent);
}

void tell_export(const TapsmithJamRequest& r, const char* key, const char* value) {
    if (r.on_export != nullptr) r.on_export(r.context, key, value);
}

// Polls until the run is to stop, at most `most` times; the number of polls, or 0 when none said
// stop.
unsigned long polls_until_abort(const TapsmithJamRequest& r, unsigned long most) {
    if (r.should_abort == nullptr) return 0;
    for (unsigned long k = 1; k <= most; ++k)
        if (r.should_abort(r.context) != 0) return k;
    return 0;
}
#endif

}  // namespace

extern "C" {

#ifdef TAPSMITH_FIXTURE_FIRST_ENTRY
TAPSMITH_JAM_PLAYER_API int JAMPlayer(int port_char, int speed_index, char* jam_path, char* out_path, char* err_path,
                                      char* action_name, int one) {
    // a player that dies before it writes anything
    if (std::strcmp(action_name, "SILENT") == 0) return 0;
    Output output(out_path, err_path, nullptr);
    output.out("first entry");
    output.out(std::string("jam: ") + jam_path);
    output.out(std::string("action: ") + action_name);
    output.out("port_char: " + std::to_string(port_char));
    output.out("speed_index: " + std::to_string(speed_index));
    output.out("one: " + std::to_string(one));
    if (std::strcmp(action_name, "FAIL") == 0) output.err("fixture: failed");
    return 0;
}
#endif

#ifdef TAPSMITH_FIXTURE_REQUEST_ENTRY
TAPSMITH_JAM_PLAYER_API int JAMPlayerRequest(const TapsmithJamRequest* request, TapsmithJamResult* result) {
    if (request == nullptr || result == nullptr || request->version != TAPSMITH_JAM_REQUEST_VERSION ||
        request->struct_size < sizeof(TapsmithJamRequest) || result->struct_size < sizeof(TapsmithJamResult))
        return TAPSMITH_JAM_REQUEST_REFUSED;
    const TapsmithJamRequest& r = *request;
    const std::string action = r.action;
    if (action == "REFUSE") return TAPSMITH_JAM_REQUEST_REFUSED;

    Output output(r.out_path, r.err_path, request);
    result->outcome = TAPSMITH_JAM_OUTCOME_EXITED;
    result->exit_code = 0;
    result->crc = TAPSMITH_JAM_CRC_NONE;
    result->error_line = 0;
    set_text(result->exit_label, "Success");
    set_text(result->message, "");

    output.out("request entry");
    output.out(std::string("jam: ") + r.jam_path);
    output.out("action: " + action);
    output.out(std::string("driver: ") + r.driver_library);
    output.out(std::string("device: ") + r.device_name + " kind " + std::to_string(r.device_kind));
    output.out("port: " + std::to_string(r.port));
    output.out("speed: " + std::to_string(r.speed_code));
    output.out(std::string("target: ") + r.target);
    output.out(std::string("vcd: ") + r.signal_dump_path);
    output.out(std::string("chain: ") + r.chain);
    output.out(std::string("tap: ") + r.tap);
    output.out("preflight: " + std::to_string(r.preflight));
    texts(output, "define", r.defines, r.define_count);
    texts(output, "enable", r.enable, r.enable_count);
    texts(output, "disable", r.disable, r.disable_count);
    progress(r, 0);
    progress(r, 40);

    if (action == "FAIL") {
        output.err("fixture: verify failed");
        result->exit_code = 11;
        result->error_line = 7;
        set_text(result->exit_label, "Verify failure");
        set_text(result->message, "verify failed");
    } else if (action == "WAIT_FOR_ABORT") {
        const unsigned long polls = polls_until_abort(r, 1000000);
        if (polls > 0) {
            output.out("stopped after " + std::to_string(polls) + " polls");
            result->outcome = TAPSMITH_JAM_OUTCOME_ABORTED;
            set_text(result->exit_label, "");
        } else {
            output.err("fixture: never asked to stop");
        }
    } else if (action == "WAIT_FOR_SIGNAL") {
        // tells that it waits, then polls every millisecond for two minutes at least
        output.out("waiting for Abort");
        unsigned long polls = 0;
        for (; polls < 120000 && (r.should_abort == nullptr || r.should_abort(r.context) == 0); ++polls) {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
        if (polls < 120000) {
            result->outcome = TAPSMITH_JAM_OUTCOME_ABORTED;
            set_text(result->exit_label, "");
        } else {
            output.err("fixture: never asked to stop");
        }
    } else if (action == "EXPORT") {
        tell_export(r, "IDCODE", "020F20DD");
        tell_export(r, "USERCODE", "4294967295");
        result->crc = TAPSMITH_JAM_CRC_MATCHED;
    } else if (action == "PATHS") {
        tell_export(r, "OUT", r.out_path);
        tell_export(r, "ERR", r.err_path);
    } else if (action == "MANY_EXPORTS") {
        for (int k = 0; k < 5000; ++k) tell_export(r, "PERCENT_DONE", std::to_string(k % 101).c_str());
    } else if (action == "CRC_BAD") {
        result->crc = TAPSMITH_JAM_CRC_MISMATCHED;
    } else if (action == "FILE_ERROR" || action == "ADAPTER" || action == "BAD") {
        output.err("fixture: " + action);
        result->outcome = action == "FILE_ERROR" ? TAPSMITH_JAM_OUTCOME_FILE_ERROR
                          : action == "ADAPTER"  ? TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR
                                                 : TAPSMITH_JAM_OUTCOME_BAD_REQUEST;
        set_text(result->exit_label, "");
        set_text(result->message, ("fixture: " + action).c_str());
    } else if (action == "EXIT_3") {
        result->exit_code = 3;
        set_text(result->exit_label, "Reading USERCODE failure");
    }
    progress(r, 250);  // past 100: the runner holds the bar at its end
    output.out("Exit code " + std::to_string(result->exit_code) + ": " + result->exit_label);
    return TAPSMITH_JAM_REQUEST_DONE;
}
#endif

}  // extern "C"
