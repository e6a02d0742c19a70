// Fuzz target: the network driver's target ("xvc:HOST:PORT", "rbb:HOST:PORT") and the
// "HOST:PORT" of dap:HOST:PORT. What is taken reads back as written and is taken again alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "remote_links.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith::network;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RemoteTarget target;
    if (parse_remote_target(text, target)) {
        if (target.protocol == RemoteProtocol::None || target.port == 0 || target.host.empty()) std::abort();
        RemoteTarget again;
        if (!parse_remote_target(describe(target), again) || again.protocol != target.protocol ||
            again.host != target.host || again.port != target.port)
            std::abort();
    }
    std::string host = "unchanged";
    std::uint16_t port = 7;
    if (!parse_host_port(text, host, port) && (host != "unchanged" || port != 7)) std::abort();
    for (const char c : printable(text))
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    return 0;
}
