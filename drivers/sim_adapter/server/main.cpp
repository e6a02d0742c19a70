// tapsmith-sim-server: the simulated chain served on loopback over remote-bitbang, XVC 1.0 and
// CMSIS-DAP over TCP, every Update recorded, for any JTAG tool to be pointed at.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/sockets.hpp"
#include "platform/version.hpp"
#include "sim_config.hpp"
#include "sim_server.hpp"
#include "socket_io.hpp"

namespace {

constexpr const char* usage_text =
    "usage: tapsmith-sim-server [--rbb PORT] [--xvc PORT] [--dap PORT] [--chain FILE] [--record FILE]\n"
    "                           [--clients N] [--timeout SECONDS] [--xvc-vector BYTES]\n"
    "                           [--dap-packet-size BYTES] [--dap-packet-count N]\n"
    "       tapsmith-sim-server --help | --version\n"
    "\n"
    "Serves the simulated chain on 127.0.0.1: remote-bitbang on --rbb PORT, XVC 1.0 on --xvc PORT,\n"
    "a CMSIS-DAP probe over TCP on --dap PORT (at least one; PORT 0 takes a free port). Once\n"
    "listening, prints one line per protocol, \"rbb PORT\", \"xvc PORT\" or \"dap PORT\", on standard output,\n"
    "then serves its clients one after the other, each on a fresh chain, until it is stopped (Ctrl-C)\n"
    "or --clients have been served. A client that connects and one that leaves are a line each on\n"
    "standard error.\n"
    "\n"
    "  --chain FILE        the chain's device lines, in the simulated adapter's configuration format\n"
    "                      (other keys are not used); default: the default chain\n"
    "  --record FILE       one line per Update: \"IR n HEX\", \"DR n HEX\", \"IDLE n\", \"RESET\"\n"
    "  --clients N         serve N clients, then exit (default: serve until stopped)\n"
    "  --timeout SECONDS   give up on a silent client after this, and with --clients on waiting for\n"
    "                      the next client (default 30)\n"
    "  --xvc-vector BYTES  the XVC vector length announced by getinfo: (default 2048)\n"
    "  --dap-packet-size BYTES  the CMSIS-DAP packet size DAP_Info gives, 64..65535 (default 1024)\n"
    "  --dap-packet-count N     the CMSIS-DAP packet count DAP_Info gives, 1..255 (default 4)\n"
    "\n"
    "Exit status (with --clients): 0 every client was served; 1 a client broke its protocol, went silent\n"
    "or never came; 2 usage error, unreadable chain file, record file or port.\n";

bool parse_count(std::string_view text, std::uint32_t low, std::uint32_t high, std::uint32_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && !text.empty() && value >= low && value <= high;
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "tapsmith-sim-server: %s\n%s", what.c_str(), usage_text);
    return 2;
}

struct Listener {
    explicit Listener(const char* name) : protocol(name) {}
    const char* protocol;
    bool wanted = false;
    std::uint32_t port = 0;
    tapsmith::network::Socket socket;
};

// What the command line asks for.
struct ServerArgs {
    Listener listeners[3] = {Listener("rbb"), Listener("xvc"), Listener("dap")};
    std::string chain_file;
    std::string record_file;
    std::uint32_t clients = 0;  // 0: until stopped
    std::uint32_t timeout_s = 30;
    tapsmith::sim::ServerOptions options;
};

// Reads the flags into `args`; the exit status when the program ends here (--help, --version,
// a usage error), else nothing.
std::optional<int> read_flags(int argc, char** argv, ServerArgs& args) {
    tapsmith::sim::ServerOptions& options = args.options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (flag == "--version") {
            std::printf("tapsmith-sim-server %s\n", tapsmith::platform::version);
            return 0;
        }
        if (i + 1 >= argc) return usage_error(std::string(flag) + " needs a value");
        const std::string_view value = argv[++i];
        bool good = true;
        if (flag == "--rbb" || flag == "--xvc" || flag == "--dap") {
            Listener& l = args.listeners[flag == "--rbb" ? 0 : flag == "--xvc" ? 1 : 2];
            l.wanted = true;
            good = parse_count(value, 0, 65535, l.port);
        } else if (flag == "--chain") {
            args.chain_file = value;
        } else if (flag == "--record") {
            args.record_file = value;
        } else if (flag == "--clients") {
            good = parse_count(value, 1, 1000, args.clients);
        } else if (flag == "--timeout") {
            good = parse_count(value, 1, 3600, args.timeout_s);
        } else if (flag == "--xvc-vector") {
            good = parse_count(value, 2, 1u << 20, options.xvc_vector_length);
        } else if (flag == "--dap-packet-size" || flag == "--dap-packet-count") {
            const bool size = flag == "--dap-packet-size";
            std::uint32_t n = 0;
            good = parse_count(value, size ? 64 : 1, size ? 65535 : 255, n);
            if (size) options.dap.packet_size = static_cast<std::uint16_t>(n);
            else options.dap.packet_count = static_cast<std::uint8_t>(n);
        } else {
            return usage_error("unknown flag " + std::string(flag));
        }
        if (!good) return usage_error("bad value for " + std::string(flag) + ": " + std::string(value));
    }
    if (!args.listeners[0].wanted && !args.listeners[1].wanted && !args.listeners[2].wanted)
        return usage_error("give --rbb PORT, --xvc PORT, --dap PORT or more than one");
    options.timeout_ms = args.timeout_s * 1000;
    return std::nullopt;
}

// The devices and faults of the chain file into `options`; false, with a message, when the file
// cannot be read or is faulty.
bool read_chain_file(const std::string& chain_file, tapsmith::sim::ServerOptions& options) {
    std::string text;
    std::string error;
    if (!tapsmith::platform::read_regular_file(chain_file, tapsmith::platform::max_small_file_size, text, error)) {
        std::fprintf(stderr, "tapsmith-sim-server: %s\n", error.c_str());
        return false;
    }
    tapsmith::sim::SimConfig config;
    if (!tapsmith::sim::parse_config(text, chain_file, {}, config, error)) {
        std::fprintf(stderr, "tapsmith-sim-server: %s\n", error.c_str());
        return false;
    }
    options.devices = config.devices;
    options.faults = config.faults;
    return true;
}

// The listeners asked for, each listening, its port printed, in `fds` and `by_fd`; false, with a
// message, when one cannot listen.
bool open_listeners(ServerArgs& args, tapsmith::platform::SocketWatch (&fds)[3], Listener* (&by_fd)[3],
                    std::size_t& count) {
    using namespace tapsmith::network;
    for (Listener& l : args.listeners) {
        if (!l.wanted) continue;
        std::string error;
        l.socket = listen_loopback(static_cast<std::uint16_t>(l.port), error,
                                   &l == &args.listeners[0] ? tapsmith::sim::remote_bitbang_receive_buffer : 0);
        if (!l.socket.valid()) {
            std::fprintf(stderr, "tapsmith-sim-server: %s\n", error.c_str());
            return false;
        }
        std::printf("%s %u\n", l.protocol, static_cast<unsigned>(local_port(l.socket.fd())));
        fds[count].socket = l.socket.fd();
        fds[count].want_read = true;
        by_fd[count++] = &l;
    }
    std::fflush(stdout);
    return true;
}

// Serves one client after the other until stopped or --clients have come; 1 when a client broke
// its protocol, went silent or never came, else 0.
int serve_clients(const ServerArgs& args, tapsmith::platform::SocketWatch (&fds)[3], Listener* const (&by_fd)[3],
                  std::size_t count, std::FILE* record) {
    using namespace tapsmith::sim;
    using namespace tapsmith::network;
    const ServerOptions& options = args.options;
    int status = 0;
    // Serving until stopped, the server waits for the next client as long as it takes.
    const int wait_ms = args.clients == 0 ? -1 : static_cast<int>(options.timeout_ms);
    std::uint32_t served = 0;  // the clients that came, also one that was gone before it was accepted
    while (args.clients == 0 || served < args.clients) {
        std::string words;
        const tapsmith::platform::SocketWaitResult ready =
            tapsmith::platform::wait_for_sockets(fds, count, wait_ms, words);
        // stopped and continued (Ctrl-Z, fg)
        if (ready == tapsmith::platform::SocketWaitResult::Interrupted) continue;
        if (ready != tapsmith::platform::SocketWaitResult::Ready) {
            std::fprintf(stderr, "tapsmith-sim-server: no client within %u s\n", static_cast<unsigned>(args.timeout_s));
            status = 1;
            break;
        }
        ++served;
        for (std::size_t i = 0; i < count; ++i) {
            if (!fds[i].readable && !fds[i].ended) continue;
            Socket client = accept_client(fds[i].socket, options.timeout_ms);
            if (!client.valid()) continue;
            const char* const protocol = by_fd[i]->protocol;
            const unsigned number = served;
            std::fprintf(stderr, "tapsmith-sim-server: %s client %u connected\n", protocol, number);
            const SessionResult result =
                by_fd[i] == &args.listeners[0]   ? serve_remote_bitbang(client.fd(), options, record)
                : by_fd[i] == &args.listeners[1] ? serve_xvc(client.fd(), options, record)
                                                 : serve_cmsis_dap(client.fd(), options, record);
            const auto cycles = static_cast<unsigned long long>(result.cycles);
            if (result.ok) {
                std::fprintf(stderr, "tapsmith-sim-server: %s client %u left after %llu TCK cycles\n", protocol, number,
                             cycles);
            } else {
                std::fprintf(stderr, "tapsmith-sim-server: %s client %u left after %llu TCK cycles: %s\n", protocol,
                             number, cycles, result.problem.c_str());
                status = 1;
            }
            break;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The port lines and the messages leave as the bytes they are, the same on every system.
    tapsmith::platform::set_binary_output();
    ServerArgs args;
    if (const std::optional<int> status = read_flags(argc, argv, args)) return *status;
    if (!args.chain_file.empty() && !read_chain_file(args.chain_file, args.options)) return 2;

    std::FILE* record = nullptr;
    if (!args.record_file.empty() && (record = std::fopen(args.record_file.c_str(), "wb")) == nullptr) {
        std::fprintf(stderr, "tapsmith-sim-server: cannot write %s: %s\n", args.record_file.c_str(),
                     std::strerror(errno));
        return 2;
    }
    // Line by line: a server stopped as soon as its client has gone (it serves until stopped)
    // has written every Update that client made, not only those of the sessions it finished.
    if (record != nullptr) std::setvbuf(record, nullptr, _IOLBF, BUFSIZ);

    tapsmith::platform::SocketWatch fds[3];
    std::size_t count = 0;
    Listener* by_fd[3] = {};
    if (!open_listeners(args, fds, by_fd, count)) {
        if (record != nullptr) std::fclose(record);
        return 2;
    }
    int status = serve_clients(args, fds, by_fd, count, record);
    if (record != nullptr && std::fclose(record) != 0) {
        std::fprintf(stderr, "tapsmith-sim-server: cannot write %s\n", args.record_file.c_str());
        status = 2;
    }
    return status;
}
