// Fakes for the player's tests: a JtagPort that writes down every operation and answers scans
// from a script (or with the bits shifted in), and a host that writes down what the program
// prints and exports.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "jtag_io/bit_vector.hpp"
#include "stapl/player.hpp"

namespace tapsmith::stapl::testing {

// `count` bits as hex, the highest element in the first digit.
inline std::string hex_of(const std::uint8_t* bits, std::uint32_t count) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint32_t d = (count + 3) / 4; d-- > 0;) {
        int v = 0;
        for (int b = 3; b >= 0; --b) {
            const std::uint32_t k = d * 4 + static_cast<std::uint32_t>(b);
            v = v * 2 + (k < count && jtag_vocabulary::bit_at(bits, k) ? 1 : 0);
        }
        out.push_back(digits[v]);
    }
    return out;
}

// Hex text (highest digit first) as `count` packed bits.
inline std::vector<std::uint8_t> bits_of_hex(std::string_view hex, std::uint32_t count) {
    std::vector<std::uint8_t> bits((count + 7) / 8 + 1, 0);
    std::uint32_t k = 0;
    for (std::size_t i = hex.size(); i-- > 0;) {
        const char c = hex[i];
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        for (int b = 0; b < 4; ++b, ++k)
            if (k < count && (v >> b & 1) != 0) jtag_vocabulary::put_bit(bits.data(), k, true);
    }
    return bits;
}

// A STAPL program of one action RUN whose one procedure MAIN holds `body`, from line 4 on.
inline std::string stapl_main(const std::string& body) {
    return "NOTE \"STAPL_VERSION\" \"1\";\nACTION RUN = MAIN;\nPROCEDURE MAIN;\n" + body + "\nENDPROC;\n";
}

inline std::string state_name(TapState s) { return std::string(jtag_vocabulary::tap_state_name(s)); }

class RecordingPort : public JtagPort {
public:
    std::vector<std::string> log;
    // What the next scans that capture read back, in hex; an empty queue gives back the bits
    // shifted in.
    std::deque<std::string> replies;
    // The call (counted from 1) that fails; 0: none.
    int fail_at = 0;
    std::uint64_t data_bits = 0;

    bool scan(ScanRegister which, ScanBits header, ScanBits data, ScanBits trailer, std::uint8_t* capture,
              TapState end_state) override {
        data_bits += data.count;
        std::string line = which == ScanRegister::Instruction ? "IR " : "DR ";
        line += std::to_string(data.count) + " " + hex_of(data.bits, data.count);
        if (header.count > 0)
            line += " header " + std::to_string(header.count) + ":" + hex_of(header.bits, header.count);
        if (trailer.count > 0)
            line += " trailer " + std::to_string(trailer.count) + ":" + hex_of(trailer.bits, trailer.count);
        line += " -> " + state_name(end_state);
        if (capture != nullptr) {
            line += " capture";
            std::vector<std::uint8_t> reply;
            if (!replies.empty()) {
                reply = bits_of_hex(replies.front(), data.count);
                replies.pop_front();
            } else {
                reply.assign(data.bits, data.bits + (data.count + 7) / 8);
            }
            for (std::uint32_t k = 0; k < data.count; ++k)
                jtag_vocabulary::put_bit(capture, k, jtag_vocabulary::bit_at(reply.data(), k));
        }
        return record(line);
    }
    bool move_to(TapState state) override { return record("STATE " + state_name(state)); }
    bool wait(TapState wait_state, std::uint32_t cycles, std::uint32_t microseconds, TapState end_state) override {
        return record("WAIT " + state_name(wait_state) + " " + std::to_string(cycles) + " cycles " +
                      std::to_string(microseconds) + " us -> " + state_name(end_state));
    }
    bool set_frequency(std::uint32_t hz) override { return record("FREQUENCY " + std::to_string(hz)); }
    std::string_view last_error() const override { return "cable unplugged"; }

private:
    bool record(std::string line) {
        log.push_back(std::move(line));
        return fail_at == 0 || static_cast<int>(log.size()) != fail_at;
    }
};

class RecordingHost : public PlayerHost {
public:
    std::vector<std::string> out;
    // Abort once this many polls have been answered; -1: never.
    long abort_after = -1;
    long polls = 0;

    void print_line(std::string_view line) override { out.push_back(std::string(line)); }
    void export_integer(std::string_view key, std::int32_t value) override {
        out.push_back(std::string(key) + " = " + std::to_string(value));
    }
    void export_bits(std::string_view key, const std::uint8_t* bits, std::uint32_t count) override {
        out.push_back(std::string(key) + " = " + hex_of(bits, count));
    }
    bool abort_requested() override { return abort_after >= 0 && ++polls > abort_after; }
};

// The whole of one run as text: the host's lines, then how it ended.
struct Played {
    std::vector<std::string> out;
    std::vector<std::string> port;
    RunResult result;
    std::string load_error;  // "line: text" when the program did not load
};

inline std::string ending(const RunResult& r) {
    switch (r.outcome) {
    case RunResult::Outcome::Exited: return "exit " + std::to_string(r.exit_code);
    case RunResult::Outcome::Aborted: return "aborted";
    case RunResult::Outcome::Failed: break;
    }
    return r.error ? "error " + std::to_string(r.error->line) + ": " + r.error->text : "error";
}

// Lines as one text, each ended by a line feed.
inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

inline Played play(std::string_view text, const RunOptions& options = {}, RecordingPort* port_in = nullptr,
                   RecordingHost* host_in = nullptr, Limits limits = {}) {
    Played p;
    Player player(limits);
    Diagnostic error;
    if (!player.load(text, error)) {
        p.load_error = std::to_string(error.line) + ": " + error.text;
        return p;
    }
    RecordingPort own_port;
    RecordingHost own_host;
    RecordingPort& port = port_in != nullptr ? *port_in : own_port;
    RecordingHost& host = host_in != nullptr ? *host_in : own_host;
    p.result = player.run(options, port, host);
    p.out = host.out;
    p.out.push_back(ending(p.result));
    p.port = port.log;
    return p;
}

}  // namespace tapsmith::stapl::testing
