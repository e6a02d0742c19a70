// CMSIS-DAP over TCP in the simulation server: each request behind its header, answered by the
// command processor.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "dap_protocol.hpp"
#include "server_socket.hpp"
#include "sim_server.hpp"

namespace tapsmith::sim {

SessionResult serve_cmsis_dap(int fd, const ServerOptions& options, std::FILE* record) {
    DapProcessor processor(options.devices, options.faults, record, options.dap);
    ByteReader reader(fd, options.timeout_ms);
    std::vector<std::uint8_t> request(65535);
    std::vector<std::uint8_t> answer;
    answer.reserve(65535);
    std::vector<char> out(cmsis_dap::tcp_header_size + 65535);
    std::string problem;
    const auto finish = [&](bool ok, const std::string& why) {
        processor.finish();
        return SessionResult{ok, why, processor.counters().cycles};
    };
    for (;;) {
        std::array<std::uint8_t, cmsis_dap::tcp_header_size> header{};
        if (!reader.read(reinterpret_cast<char*>(header.data()), 1)) {
            if (reader.problem().empty()) return finish(true, {});
            return finish(false, reader.problem());
        }
        if (!reader.read(reinterpret_cast<char*>(header.data()) + 1, header.size() - 1))
            return finish(false, reader.problem());
        if (cmsis_dap::tcp_header_signature(header.data()) != cmsis_dap::tcp_signature ||
            header[6] != cmsis_dap::tcp_request)
            return finish(false, "a packet whose header is no CMSIS-DAP request");
        const std::size_t length = cmsis_dap::tcp_header_length(header.data());
        if (!reader.read(reinterpret_cast<char*>(request.data()), length)) return finish(false, reader.problem());
        if (!processor.execute(request.data(), length, answer)) return finish(false, processor.problem());
        cmsis_dap::put_tcp_header(reinterpret_cast<std::uint8_t*>(out.data()),
                                  static_cast<std::uint16_t>(answer.size()), cmsis_dap::tcp_response);
        std::memcpy(out.data() + cmsis_dap::tcp_header_size, answer.data(), answer.size());
        if (!send_all(fd, out.data(), cmsis_dap::tcp_header_size + answer.size(), options.timeout_ms, problem))
            return finish(false, problem);
    }
}

}  // namespace tapsmith::sim
