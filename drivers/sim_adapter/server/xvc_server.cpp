// The XVC 1.0 protocol of the simulation server: getinfo, settck and shift.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "server_socket.hpp"
#include "sim_server.hpp"
#include "update_recorder.hpp"

namespace tapsmith::sim {

SessionResult serve_xvc(int fd, const ServerOptions& options, std::FILE* record) {
    Chain chain(chain_of(options), options.faults);
    UpdateRecorder recorder(record);
    ByteReader reader(fd, options.timeout_ms);
    const std::size_t vector_bytes = options.xvc_vector_length / 2;
    std::vector<std::uint8_t> tms(vector_bytes);
    std::vector<std::uint8_t> tdi(vector_bytes);
    std::vector<std::uint8_t> tdo(vector_bytes);
    std::uint64_t cycles = 0;
    std::string problem;
    const auto finish = [&](bool ok, const std::string& why) {
        recorder.finish();
        return SessionResult{ok, why, cycles};
    };
    const auto read_number = [&](std::uint32_t& value) {
        std::array<unsigned char, 4> b{};
        if (!reader.read(reinterpret_cast<char*>(b.data()), b.size())) return false;
        value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    };
    for (;;) {
        // A command is its name and a colon.
        std::array<char, 8> name{};
        std::size_t length = 0;
        for (;;) {
            char c = 0;
            if (!reader.read(&c, 1)) {
                if (length == 0 && reader.problem().empty()) return finish(true, {});
                return finish(false, reader.problem().empty() ? "the client closed the connection inside a message"
                                                              : reader.problem());
            }
            if (c == ':') break;
            if (length == name.size()) return finish(false, "unknown XVC command");
            name[length++] = c;
        }
        const std::string_view command(name.data(), length);
        if (command == "getinfo") {
            const std::string info = "xvcServer_v1.0:" + std::to_string(options.xvc_vector_length) + "\n";
            if (!send_all(fd, info.data(), info.size(), options.timeout_ms, problem)) return finish(false, problem);
        } else if (command == "settck") {
            std::uint32_t period = 0;
            if (!read_number(period)) return finish(false, reader.problem());
            std::array<char, 4> answer{};
            for (int i = 0; i < 4; ++i)
                answer[static_cast<std::size_t>(i)] = static_cast<char>(period >> (8 * i) & 0xff);
            if (!send_all(fd, answer.data(), answer.size(), options.timeout_ms, problem)) return finish(false, problem);
        } else if (command == "shift") {
            std::uint32_t bits = 0;
            if (!read_number(bits)) return finish(false, reader.problem());
            const std::size_t bytes = (std::size_t{bits} + 7) / 8;
            if (2 * bytes > options.xvc_vector_length)
                return finish(false, "a shift of " + std::to_string(bits) + " bits is longer than the vector length " +
                                         std::to_string(options.xvc_vector_length));
            if (!reader.read(reinterpret_cast<char*>(tms.data()), bytes) ||
                !reader.read(reinterpret_cast<char*>(tdi.data()), bytes))
                return finish(false, reader.problem());
            std::fill(tdo.begin(), tdo.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
            for (std::uint32_t i = 0; i < bits; ++i) {
                const bool m = (tms[i / 8] >> (i % 8) & 1) != 0;
                const bool d = (tdi[i / 8] >> (i % 8) & 1) != 0;
                if (chain.tdo()) tdo[i / 8] = static_cast<std::uint8_t>(tdo[i / 8] | 1u << (i % 8));
                recorder.clock(m, d);
                chain.clock(m, d);
            }
            cycles += bits;
            if (!send_all(fd, reinterpret_cast<const char*>(tdo.data()), bytes, options.timeout_ms, problem))
                return finish(false, problem);
        } else {
            return finish(false, "unknown XVC command \"" + std::string(command) + "\"");
        }
    }
}

}  // namespace tapsmith::sim
