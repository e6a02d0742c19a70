// Fuzz target: the XVC 1.0 client link against a server whose every byte is the input (the
// answer to getinfo:, then those to settck: and the shift messages of a short session).
#include <cstddef>
#include <cstdint>

#include "link_script.hpp"
#include "xvc_link.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tapsmith;
    fuzzing::ScriptedPeer peer(data, size);
    const auto link = network::xvc_link(peer.client(), fuzzing::peer_wait_ms, "xvc:fuzz");
    peer.drain();
    fuzzing::check_problem(*link, "xvc:fuzz");
    fuzzing::run_link_script(*link, peer, "xvc:fuzz");
    return 0;
}
