// JAMPlayer.so: the JAM/STAPL player library. Both entry points turn their arguments into a
// stapl_play::PlayRequest and hand it to stapl_play::play_file, which plays the file on the
// adapter and writes the .out and .err files; nothing of the run is done here.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "jam/jam_player_abi.h"
#include "stapl_play/play_file.hpp"

namespace {

using tapsmith::stapl_play::OutputFile;
using tapsmith::stapl_play::PlayOutcome;
using tapsmith::stapl_play::PlayRequest;
using tapsmith::stapl_play::PlayResult;

// The device the first entry point plays through: the Corvex adapter, whose library the
// adapter finds beside the executable (then in lib/tapsmith/ of its tree).
constexpr std::uint32_t corvex_kind = 2;

// What the first entry point returns for a run that did not end by EXIT or its action's end:
// this plus the TAPSMITH_JAM_OUTCOME_ value.
constexpr int not_exited_base = 1000;

// A text of at most 200 characters and its zero byte within a 201-byte buffer.
bool fits(const char* text) {
    return text != nullptr && std::memchr(text, '\0', TAPSMITH_JAM_PLAYER_BUFFER_SIZE) != nullptr;
}

std::string text_of(const char* text) { return text == nullptr ? std::string() : std::string(text); }

// `count` texts at `texts`; false when the array is missing or holds a null text.
bool texts_of(const char* const* texts, std::size_t count, std::vector<std::string>& out) {
    if (count == 0) return true;
    if (texts == nullptr) return false;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (texts[i] == nullptr) return false;
        out.emplace_back(texts[i]);
    }
    return true;
}

// The request's callbacks as the core's observer; a missing one is not called.
class Callbacks final : public tapsmith::stapl_play::PlayObserver {
public:
    explicit Callbacks(const TapsmithJamRequest& request) : r_(request) {}
    void line_written(OutputFile file, std::string_view line) override {
        if (r_.on_line != nullptr)
            r_.on_line(r_.context, file == OutputFile::Out ? TAPSMITH_JAM_LINE_OUT : TAPSMITH_JAM_LINE_ERR, line.data(),
                       line.size());
    }
    void progress(std::uint32_t percent) override {
        if (r_.on_progress != nullptr) r_.on_progress(r_.context, percent);
    }
    void exported(std::string_view key, std::string_view value) override {
        if (r_.on_export == nullptr) return;
        key_.assign(key);
        value_.assign(value);
        r_.on_export(r_.context, key_.c_str(), value_.c_str());
    }
    bool should_abort() override { return r_.should_abort != nullptr && r_.should_abort(r_.context) != 0; }

private:
    const TapsmithJamRequest& r_;
    std::string key_, value_;
};

std::uint32_t outcome_code(PlayOutcome outcome) {
    switch (outcome) {
    case PlayOutcome::Exited: return TAPSMITH_JAM_OUTCOME_EXITED;
    case PlayOutcome::Aborted: return TAPSMITH_JAM_OUTCOME_ABORTED;
    case PlayOutcome::ProgramError: return TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR;
    case PlayOutcome::FileError: return TAPSMITH_JAM_OUTCOME_FILE_ERROR;
    case PlayOutcome::AdapterError: return TAPSMITH_JAM_OUTCOME_ADAPTER_ERROR;
    case PlayOutcome::BadRequest: return TAPSMITH_JAM_OUTCOME_BAD_REQUEST;
    }
    return TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR;
}

std::uint32_t crc_code(tapsmith::stapl_play::CrcVerdict crc) {
    switch (crc) {
    case tapsmith::stapl_play::CrcVerdict::None: return TAPSMITH_JAM_CRC_NONE;
    case tapsmith::stapl_play::CrcVerdict::Matched: return TAPSMITH_JAM_CRC_MATCHED;
    case tapsmith::stapl_play::CrcVerdict::Mismatched: return TAPSMITH_JAM_CRC_MISMATCHED;
    }
    return TAPSMITH_JAM_CRC_NONE;
}

// Copies `text` into a result buffer, cut to the buffer.
void put_text(char (&buffer)[TAPSMITH_JAM_PLAYER_BUFFER_SIZE], const std::string& text) {
    const std::size_t n = std::min<std::size_t>(text.size(), TAPSMITH_JAM_PLAYER_BUFFER_SIZE - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void put_result(const PlayResult& played, TapsmithJamResult& result) {
    result.outcome = outcome_code(played.outcome);
    result.exit_code = played.exit_code;
    result.crc = crc_code(played.crc);
    result.error_line = played.error_line;
    put_text(result.exit_label, played.exit_label);
    put_text(result.message, played.message);
}

}  // namespace

extern "C" int JAMPlayer(int port_char, int speed_index, char* jam_path, char* out_path, char* err_path,
                         char* action_name, int one) {
    static_cast<void>(one);
    if (!fits(jam_path) || !fits(out_path) || !fits(err_path) || !fits(action_name))
        return not_exited_base + TAPSMITH_JAM_OUTCOME_BAD_REQUEST;
    try {
        PlayRequest request;
        request.jam_path = jam_path;
        request.out_path = out_path;
        request.err_path = err_path;
        request.action = action_name;
        request.device_kind = corvex_kind;
        // A port or speed outside the lists stays outside them, and the player refuses it.
        request.port = static_cast<std::uint32_t>(port_char - '0');
        request.speed_code = static_cast<std::uint32_t>(speed_index);
        tapsmith::stapl_play::PlayObserver no_callbacks;
        const PlayResult played = tapsmith::stapl_play::play_file(request, no_callbacks);
        if (played.outcome == PlayOutcome::Exited) return played.exit_code;
        return not_exited_base + static_cast<int>(outcome_code(played.outcome));
    } catch (...) {
        return not_exited_base + TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR;
    }
}

extern "C" int JAMPlayerRequest(const TapsmithJamRequest* request, TapsmithJamResult* result) {
    if (request == nullptr || result == nullptr || request->version != TAPSMITH_JAM_REQUEST_VERSION ||
        request->struct_size < sizeof(TapsmithJamRequest) || result->struct_size < sizeof(TapsmithJamResult))
        return TAPSMITH_JAM_REQUEST_REFUSED;
    if (request->jam_path == nullptr || request->out_path == nullptr || request->err_path == nullptr)
        return TAPSMITH_JAM_REQUEST_REFUSED;
    try {
        PlayRequest r;
        r.jam_path = request->jam_path;
        r.out_path = request->out_path;
        r.err_path = request->err_path;
        r.action = text_of(request->action);
        r.driver_library = text_of(request->driver_library);
        r.device_kind = request->device_kind;
        r.port = request->port;
        r.speed_code = request->speed_code;
        r.target = text_of(request->target);
        r.signal_dump_path = text_of(request->signal_dump_path);
        r.chain = text_of(request->chain);
        r.tap = text_of(request->tap);
        r.preflight = request->preflight != 0;
        if (!texts_of(request->defines, request->define_count, r.defines) ||
            !texts_of(request->enable, request->enable_count, r.enable) ||
            !texts_of(request->disable, request->disable_count, r.disable))
            return TAPSMITH_JAM_REQUEST_REFUSED;
        Callbacks callbacks(*request);
        put_result(tapsmith::stapl_play::play_file(r, callbacks), *result);
        return TAPSMITH_JAM_REQUEST_DONE;
    } catch (...) {
        result->outcome = TAPSMITH_JAM_OUTCOME_PROGRAM_ERROR;
        put_text(result->message, "the player failed");
        return TAPSMITH_JAM_REQUEST_DONE;
    }
}
